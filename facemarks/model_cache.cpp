#include "model_cache.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <system_error>
#include <vector>

#include <dlib/image_processing.h>
#include <dlib/image_processing/frontal_face_detector.h>
#include <dlib/revision.h>

namespace {

// The shape predictor's members are private and dlib offers no way to fill
// them but its float-by-float reader. An explicit instantiation may name
// private members (the language exempts it from access checks): the
// templates below hand out member pointers to the four arrays, which are
// then filled straight from the cache.
template<typename Tag, typename Tag::type Member> struct Expose {
    friend typename Tag::type member(Tag) { return Member; }
};
struct InitialShape {
    using type = dlib::matrix<float, 0, 1> dlib::shape_predictor::*;
    friend type member(InitialShape);
};
struct Forests {
    using type = std::vector<std::vector<dlib::impl::regression_tree>> dlib::shape_predictor::*;
    friend type member(Forests);
};
struct AnchorIdx {
    using type = std::vector<std::vector<unsigned long>> dlib::shape_predictor::*;
    friend type member(AnchorIdx);
};
struct Deltas {
    using type = std::vector<std::vector<dlib::vector<float, 2>>> dlib::shape_predictor::*;
    friend type member(Deltas);
};
template struct Expose<InitialShape, &dlib::shape_predictor::initial_shape>;
template struct Expose<Forests, &dlib::shape_predictor::forests>;
template struct Expose<AnchorIdx, &dlib::shape_predictor::anchor_idx>;
template struct Expose<Deltas, &dlib::shape_predictor::deltas>;

// Header of a cache file. The file is for this machine only: numbers are
// stored as the processor holds them.
constexpr char MAGIC[8] = {'F', 'R', 'T', 'C', 'A', 'C', 'H', 'E'};
constexpr std::uint32_t FORMAT = 1;
enum Kind : std::uint32_t { shapeModel = 1, faceDetector = 2 };
struct Header {
    char magic[8];
    std::uint32_t format;
    std::uint32_t kind;
    std::uint64_t sourceSize;
    std::int64_t sourceTime; // modification time, nanoseconds
    std::uint64_t sourceHash;
    std::uint64_t payloadBytes;
    std::uint64_t payloadHash; // 0: not hashed (the shape model's 100 MB)
};

std::uint64_t fnv1a(const void* data, size_t size, std::uint64_t h = 14695981039346656037ull)
{
    const unsigned char* p = static_cast<const unsigned char*>(data);
    for (size_t i = 0; i < size; ++i) {
        h ^= p[i];
        h *= 1099511628211ull;
    }
    return h;
}

// What identifies a source file: size, modification time, and a hash of its
// first, middle and last 64 KiB (the whole 100 MB would take longer to hash
// than the cache takes to load).
struct SourceKey {
    std::uint64_t size = 0;
    std::int64_t time = 0;
    std::uint64_t hash = 0;
};

bool sourceKey(const std::string& path, SourceKey& key)
{
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct stat st { };
    bool ok = fstat(fd, &st) == 0;
    if (ok) {
        key.size = std::uint64_t(st.st_size);
        key.time = std::int64_t(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
        key.hash = fnv1a(&key.size, sizeof key.size);
        constexpr std::uint64_t SAMPLE = 65536;
        std::vector<char> buffer(SAMPLE);
        const std::uint64_t starts[] = {0, key.size / 2, key.size > SAMPLE ? key.size - SAMPLE : 0};
        for (std::uint64_t at : starts) {
            const ssize_t got = pread(fd, buffer.data(), SAMPLE, off_t(at));
            if (got < 0) {
                ok = false;
                break;
            }
            key.hash = fnv1a(buffer.data(), size_t(got), key.hash);
        }
    }
    close(fd);
    return ok;
}

// A cache file mapped read-only.
struct Mapped {
    const char* data = nullptr;
    size_t size = 0;
    explicit Mapped(const std::string& path)
    {
        const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0)
            return;
        struct stat st { };
        if (fstat(fd, &st) == 0 && st.st_size > 0) {
            void* p = mmap(nullptr, size_t(st.st_size), PROT_READ, MAP_PRIVATE, fd, 0);
            if (p != MAP_FAILED) {
                data = static_cast<const char*>(p);
                size = size_t(st.st_size);
            }
        }
        close(fd);
    }
    ~Mapped()
    {
        if (data != nullptr)
            munmap(const_cast<char*>(data), size);
    }
    Mapped(const Mapped&) = delete;
    Mapped& operator=(const Mapped&) = delete;
};

// Reads plain values off the mapped payload; any read past its end makes
// `ok` false and yields zeros, so a damaged file is noticed, never overrun.
struct Reader {
    const char* at;
    const char* end;
    bool ok = true;
    bool take(void* out, size_t bytes)
    {
        if (!ok || size_t(end - at) < bytes) {
            ok = false;
            std::memset(out, 0, bytes);
            return false;
        }
        std::memcpy(out, at, bytes);
        at += bytes;
        return true;
    }
    std::uint64_t count(std::uint64_t elementBytes)
    {
        std::uint64_t n = 0;
        take(&n, sizeof n);
        // No count may claim more bytes than are left.
        if (ok && elementBytes > 0 && n > std::uint64_t(end - at) / elementBytes)
            ok = false;
        return ok ? n : 0;
    }
};

struct Writer {
    std::string bytes;
    void put(const void* data, size_t n) { bytes.append(static_cast<const char*>(data), n); }
    void count(std::uint64_t n) { put(&n, sizeof n); }
};

// Checks the header against the source and returns the payload, or nothing.
bool payloadOf(const Mapped& file, Kind kind, const SourceKey& key, Reader& payload)
{
    Header h {};
    if (file.data == nullptr || file.size < sizeof h)
        return false;
    std::memcpy(&h, file.data, sizeof h);
    if (std::memcmp(h.magic, MAGIC, sizeof MAGIC) != 0 || h.format != FORMAT || h.kind != kind ||
        h.sourceSize != key.size || h.sourceTime != key.time || h.sourceHash != key.hash ||
        h.payloadBytes != file.size - sizeof h)
        return false;
    payload.at = file.data + sizeof h;
    payload.end = file.data + file.size;
    if (h.payloadHash != 0 && fnv1a(payload.at, h.payloadBytes) != h.payloadHash)
        return false;
    return true;
}

// Writes header and payload through a temporary name and a rename, so a
// reader never sees half a file. An empty result means written.
std::string writeCache(const std::string& path, Kind kind, const SourceKey& key,
                       const std::string& payload, bool hashPayload)
{
    const std::string dir = path.substr(0, path.rfind('/'));
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    if (ec)
        return "cannot create " + dir + ": " + ec.message();
    Header h {};
    std::memcpy(h.magic, MAGIC, sizeof MAGIC);
    h.format = FORMAT;
    h.kind = kind;
    h.sourceSize = key.size;
    h.sourceTime = key.time;
    h.sourceHash = key.hash;
    h.payloadBytes = payload.size();
    h.payloadHash = hashPayload ? fnv1a(payload.data(), payload.size()) : 0;
    const std::string temporary = path + ".tmp." + std::to_string(getpid());
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(&h), sizeof h);
        out.write(payload.data(), std::streamsize(payload.size()));
        out.close();
        if (!out) {
            const std::string why = std::strerror(errno);
            std::filesystem::remove(temporary, ec);
            return "cannot write " + temporary + ": " + why;
        }
    }
    std::filesystem::rename(temporary, path, ec);
    if (ec) {
        std::filesystem::remove(temporary, ec);
        return "cannot rename " + temporary + ": " + ec.message();
    }
    return "";
}

std::string encodeShapeModel(dlib::shape_predictor& sp)
{
    const auto& initial = sp.*member(InitialShape {});
    const auto& forests = sp.*member(Forests {});
    const auto& anchors = sp.*member(AnchorIdx {});
    const auto& deltas = sp.*member(Deltas {});
    Writer w;
    w.count(std::uint64_t(initial.size()));
    for (long i = 0; i < initial.size(); ++i)
        w.put(&initial(i), sizeof(float));
    w.count(forests.size());
    for (const auto& cascade : forests) {
        w.count(cascade.size());
        for (const auto& tree : cascade) {
            w.count(tree.splits.size());
            for (const auto& s : tree.splits) {
                const std::uint64_t idx[2] = {s.idx1, s.idx2};
                w.put(idx, sizeof idx);
                w.put(&s.thresh, sizeof s.thresh);
            }
            w.count(tree.leaf_values.size());
            for (const auto& leaf : tree.leaf_values) {
                w.count(std::uint64_t(leaf.size()));
                if (leaf.size() > 0)
                    w.put(&leaf(0), size_t(leaf.size()) * sizeof(float));
            }
        }
    }
    w.count(anchors.size());
    for (const auto& a : anchors) {
        w.count(a.size());
        for (unsigned long v : a) {
            const std::uint64_t x = v;
            w.put(&x, sizeof x);
        }
    }
    w.count(deltas.size());
    for (const auto& d : deltas) {
        w.count(d.size());
        for (const auto& v : d) {
            const float xy[2] = {v.x(), v.y()};
            w.put(xy, sizeof xy);
        }
    }
    return w.bytes;
}

bool decodeShapeModel(Reader& r, dlib::shape_predictor& sp)
{
    auto& initial = sp.*member(InitialShape {});
    auto& forests = sp.*member(Forests {});
    auto& anchors = sp.*member(AnchorIdx {});
    auto& deltas = sp.*member(Deltas {});
    initial.set_size(long(r.count(sizeof(float))));
    for (long i = 0; i < initial.size(); ++i)
        r.take(&initial(i), sizeof(float));
    forests.resize(r.count(8));
    for (auto& cascade : forests) {
        cascade.resize(r.count(8));
        for (auto& tree : cascade) {
            tree.splits.resize(r.count(20));
            for (auto& s : tree.splits) {
                std::uint64_t idx[2];
                r.take(idx, sizeof idx);
                s.idx1 = idx[0];
                s.idx2 = idx[1];
                r.take(&s.thresh, sizeof s.thresh);
            }
            tree.leaf_values.resize(r.count(8));
            for (auto& leaf : tree.leaf_values) {
                leaf.set_size(long(r.count(sizeof(float))));
                if (leaf.size() > 0)
                    r.take(&leaf(0), size_t(leaf.size()) * sizeof(float));
            }
        }
    }
    anchors.resize(r.count(8));
    for (auto& a : anchors) {
        a.resize(r.count(8));
        for (unsigned long& v : a) {
            std::uint64_t x;
            r.take(&x, sizeof x);
            v = x;
        }
    }
    deltas.resize(r.count(8));
    for (auto& d : deltas) {
        d.resize(r.count(2 * sizeof(float)));
        for (auto& v : d) {
            float xy[2];
            r.take(xy, sizeof xy);
            v = dlib::vector<float, 2>(xy[0], xy[1]);
        }
    }
    return r.ok && r.at == r.end;
}

std::string cacheFile(const std::string& name)
{
    const std::string dir = modelCacheDirectory();
    return dir.empty() ? "" : dir + "/" + name;
}

} // namespace

std::string modelCacheDirectory()
{
    const char* xdg = std::getenv("XDG_CACHE_HOME");
    if (xdg != nullptr && xdg[0] != '\0')
        return std::string(xdg) + "/facereel-tools";
    const char* home = std::getenv("HOME");
    if (home != nullptr && home[0] != '\0')
        return std::string(home) + "/.cache/facereel-tools";
    return "";
}

bool loadShapeModel(const std::string& path, dlib::shape_predictor& predictor,
                    std::string& cacheProblem, std::string& error)
{
    SourceKey key;
    // The cache is named after the model's full path: two models never share it.
    std::error_code ec;
    const std::filesystem::path full = std::filesystem::absolute(path, ec);
    const std::string file = cacheFile(
        "shape-model-" + std::to_string(fnv1a(full.c_str(), std::strlen(full.c_str()))) + ".bin");
    const bool haveKey = sourceKey(path, key);
    if (haveKey && !file.empty()) {
        const Mapped mapped(file);
        Reader payload {nullptr, nullptr};
        if (payloadOf(mapped, shapeModel, key, payload) && decodeShapeModel(payload, predictor))
            return true;
    }
    try {
        dlib::deserialize(path) >> predictor;
    } catch (const std::exception&) {
        // dlib's own text runs over several lines and names its internals:
        // one line that says what to do instead.
        error = "shape model " + path +
                " is damaged or not a dlib shape predictor model: reinstall the Debian package "
                "libdlib-data, or name another model file in FACEMARKS_MODEL";
        return false;
    }
    if (!haveKey)
        cacheProblem = "cannot read " + path;
    else if (file.empty())
        cacheProblem = "neither XDG_CACHE_HOME nor HOME is set";
    else
        cacheProblem = writeCache(file, shapeModel, key, encodeShapeModel(predictor), false);
    return true;
}

std::string frontalFaceDetectorBytes(std::string& cacheProblem)
{
    // The detector's source is dlib's header, compiled in: its version names it.
    SourceKey key;
    const std::string version = std::to_string(DLIB_MAJOR_VERSION) + "." +
                                std::to_string(DLIB_MINOR_VERSION) + "." +
                                std::to_string(DLIB_PATCH_VERSION);
    key.hash = fnv1a(version.data(), version.size());
    const std::string file = cacheFile("frontal-face-detector-" + version + ".bin");
    if (!file.empty()) {
        const Mapped mapped(file);
        Reader payload {nullptr, nullptr};
        if (payloadOf(mapped, faceDetector, key, payload))
            return std::string(payload.at, payload.end);
    }
    std::string bytes = dlib::get_serialized_frontal_faces();
    cacheProblem = file.empty() ? "neither XDG_CACHE_HOME nor HOME is set"
                                : writeCache(file, faceDetector, key, bytes, true);
    return bytes;
}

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
#include <memory>
#include <system_error>
#include <vector>

#include <dlib/image_processing.h>
#include <dlib/image_processing/frontal_face_detector.h>
#include <dlib/revision.h>

#include "shape_trees_dlib.h"

namespace {

// Header of a cache file. The file is for this machine only: numbers are
// stored as the processor holds them.
constexpr char MAGIC[8] = {'F', 'R', 'T', 'C', 'A', 'C', 'H', 'E'};
// 2: the shape model as the plain layout of shape_trees.h.
constexpr std::uint32_t FORMAT = 2;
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
            // Mapped whole at once: the predictor reaches nearly every page
            // of the leaves within a clip's first frames, and one populating
            // call costs a fraction of a fault per page.
            void* p = mmap(nullptr, size_t(st.st_size), PROT_READ, MAP_PRIVATE | MAP_POPULATE,
                           fd, 0);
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

bool loadShapeModel(const std::string& path, ShapeTrees& trees, std::string& cacheProblem,
                    std::string& error)
{
    SourceKey key;
    // The cache is named after the model's full path: two models never share it.
    std::error_code ec;
    const std::filesystem::path full = std::filesystem::absolute(path, ec);
    const std::string file = cacheFile(
        "shape-model-" + std::to_string(fnv1a(full.c_str(), std::strlen(full.c_str()))) + ".bin");
    const bool haveKey = sourceKey(path, key);
    if (haveKey && !file.empty()) {
        // The trees are evaluated where they lie in the mapping: loading is
        // the mapping and a check of the indexes.
        auto mapped = std::make_shared<const Mapped>(file);
        Reader payload {nullptr, nullptr};
        std::string why;
        trees.storage = mapped;
        if (payloadOf(*mapped, shapeModel, key, payload) &&
            viewShapeTrees(payload.at, size_t(payload.end - payload.at), trees, why))
            return true;
        trees = ShapeTrees {};
    }
    dlib::shape_predictor predictor;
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
    // The plain layout serves from memory whether or not the cache can be
    // written: one way of evaluating the trees.
    auto bytes = std::make_shared<std::string>();
    std::string why;
    if (!shapeTreesBytes(predictor, *bytes, why) ||
        !viewShapeTrees(bytes->data(), bytes->size(), trees, why)) {
        error = "shape model " + path + " cannot be used: " + why;
        return false;
    }
    trees.storage = bytes;
    if (!haveKey)
        cacheProblem = "cannot read " + path;
    else if (file.empty())
        cacheProblem = "neither XDG_CACHE_HOME nor HOME is set";
    else
        cacheProblem = writeCache(file, shapeModel, key, *bytes, false);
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

#pragma once
// Loads and stores of GCC vector types (vector_size) at any address, and the
// padding of their buffers' rows, for the kernels kept in one variant per
// instruction set. Vectors go by reference
// only: a vector wider than the baseline's registers passed by value would
// have another calling convention in each variant.

template<class V> inline __attribute__((always_inline)) void loadLanes(V& v, const void* p)
{
    __builtin_memcpy(&v, p, sizeof v);
}

template<class V> inline __attribute__((always_inline)) void storeLanes(void* p, const V& v)
{
    __builtin_memcpy(p, &v, sizeof v);
}

// `n` rounded up to a whole number of `to` (a row padded to whole vectors or
// cache lines).
constexpr long roundUpTo(long n, long to)
{
    return (n + to - 1) / to * to;
}

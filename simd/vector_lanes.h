#pragma once
// Loads and stores of GCC vector types (vector_size) at any address, for the
// kernels kept in one variant per instruction set. Vectors go by reference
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

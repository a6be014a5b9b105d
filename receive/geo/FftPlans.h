// FFTW's plans and buffers for the placement's correlations: a plan per size made once, under a
// lock (FFTW's planner is not thread-safe), and run on the caller's arrays (the execute calls are).
#pragma once

#include <fftw3.h>

#include <algorithm>
#include <cstddef>

namespace orvane::geo {

struct FftPlans {
    fftwf_plan forward = nullptr; // real ny x nx -> complex ny x (nx / 2 + 1)
    fftwf_plan inverse = nullptr;
};

// Kept for the life of the process.
FftPlans fftPlans(int nx, int ny);

struct RealBuffer {
    explicit RealBuffer(std::size_t n)
        : data(fftwf_alloc_real(n))
        , size(n)
    {
        std::fill(data, data + n, 0.0f);
    }
    ~RealBuffer() { fftwf_free(data); }
    RealBuffer(const RealBuffer &) = delete;
    RealBuffer &operator=(const RealBuffer &) = delete;
    float *data;
    std::size_t size;
};

struct ComplexBuffer {
    explicit ComplexBuffer(std::size_t n)
        : data(fftwf_alloc_complex(n))
        , size(n)
    {
    }
    ~ComplexBuffer() { fftwf_free(data); }
    ComplexBuffer(const ComplexBuffer &) = delete;
    ComplexBuffer &operator=(const ComplexBuffer &) = delete;
    fftwf_complex *data;
    std::size_t size;
};

// The smallest size FFTW is quick at that holds n (products of 2, 3 and 5).
int fastFftSize(int n);

} // namespace orvane::geo

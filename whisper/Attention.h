#pragma once

namespace whisper {

class ThreadPool;

namespace attention {

// Multi-head scaled dot-product attention over row-major [rows, d] matrices whose heads are consecutive
// column blocks of d / heads. With causalOffset >= 0, query i sees keys 0 .. causalOffset + i only.
// Work is split over (head, block of queries), so no [queries, keys] matrix of all heads is ever held.
void full(ThreadPool& pool, const float* q, int queries, const float* k, const float* v, int keys, int d,
          int heads, float* out, int causalOffset = -1);

} // namespace attention
} // namespace whisper

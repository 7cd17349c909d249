// Whisper-small-sized encoder and decoder: memory, decoding steps against the machine's memory bandwidth, and
// both against the PyTorch reference.
//
// Random weights with whisper-small's dimensions are generated on first use into the build folder.
//  - BM_Memory: resident size of a fresh model with one window encoded and 32 tokens decoded, per decoder
//    precision (the peak is reset first, so earlier benchmarks do not count).
//  - BM_MemoryRead: the read limit, what a decoding step can at best do: the best of several vectorised reads
//    over 1 GiB per thread count. BM_MemoryCopy: a STREAM-style copy (bytes read plus written).
//  - BM_DecoderSteps: 32 greedy decoding steps at 1, 2, 4 and 8 threads, decoder weights in fp32 and in 16
//    bits; min and median of the runs, the bytes one step reads, the bandwidth that achieves and the step's
//    time over the time of reading its bytes at the read limit, and how many calls a step hands to the pool.
//    step_read_s: 32 steps' bytes read in a step's sequence of pool calls with no arithmetic, and the steps'
//    time over it. Greedy tokens are checked against the PyTorch reference.
//  - BM_PoolHandOff: the cost of one call handed to the pool with nothing to do, per thread count.
//  - BM_HalfProduct: the output projection alone, one token, per storage format.
//  - BM_HalfKernel: the 16-bit product alone on one thread, per vector path, from memory and from the caches.
//  - BM_Attention: one self-attention call of the encoder, the sgemm path against the fused kernel on each
//    vector path, per thread count, and the time of a window's 12 calls.
//  - BM_Sgemm: the BLAS's throughput with N threads busy, each on its own 1500 x 3072 x 768 product.
//  - BM_EncoderThreads: the encoder (with the cross-attention keys and values) per thread count, min and
//    median, over its bound: its multiply-adds at BM_Sgemm's rate. With core:1 it runs in a child process
//    whose environment lacks OPENBLAS_CORETYPE, so both the core the environment asks for and the one the
//    BLAS picks for this processor are measured, each against its own bound.
//  - BM_Encoder, BM_Decode32: ours and the reference (a python3 process over pipes, same thread count) back to
//    back, alternating which goes first, so both see the same machine load. TALVO_BENCH_THREADS sets their
//    thread count (default 4).
// Every benchmark reports the load average it met; every ratio is labelled with the kernels and the BLAS core
// it ran on, and the report's context names the processor's features and the BLAS.

#include "bench/LoadAverage.h"
#include "whisper/Attention.h"
#include "whisper/Blas.h"
#include "whisper/HalfPrecision.h"
#include "whisper/Kernels.h"
#include "whisper/LargeMemory.h"
#include "whisper/Parallel.h"
#include "whisper/Weights.h"
#include "whisper/Model.h"

#include <benchmark/benchmark.h>
#include <cblas.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <numbers>
#include <numeric>
#include <random>
#include <spawn.h>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {

const std::string benchDir = BENCH_WHISPER_DIR;
const std::string modelDir = benchDir + "/small-random";
constexpr int startToken = 50258;
constexpr int decodeSteps = 32;

int threadCount() {
    const char* text = std::getenv("TALVO_BENCH_THREADS");
    const int n = text ? std::atoi(text) : 0;
    return n > 0 ? n : 4;
}

double loadNow() {
    std::ifstream in("/proc/loadavg");
    double one = 0;
    in >> one;
    return one;
}

// What a ratio ran on: the half-precision kernels and the BLAS core, with where the core came from.
std::string runsOn() {
    const auto blas = whisper::blasInfo();
    return std::string(whisper::half::pathName(whisper::half::bestPath())) + " kernels; BLAS core " + blas.core +
           ", " + whisper::origin(blas);
}

double minimum(const std::vector<double>& values) {
    return values.empty() ? 0 : *std::min_element(values.begin(), values.end());
}

double median(std::vector<double> values) {
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    const std::size_t mid = values.size() / 2;
    return values.size() % 2 ? values[mid] : (values[mid - 1] + values[mid]) / 2;
}

double seconds(std::chrono::steady_clock::time_point since) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

// CPU time of the calling thread: on one thread, the run's time less what other processes took of its core,
// for comparing runs on a busy machine.
double threadCpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

double statusMegabytes(const char* key) {
    std::ifstream in("/proc/self/status");
    std::string line;
    while (std::getline(in, line))
        if (line.rfind(key, 0) == 0)
            return std::atof(line.c_str() + std::strlen(key)) / 1024.0;
    return 0;
}

void writeFloats(const std::string& path, const std::vector<float>& data) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(data.data()), std::streamsize(data.size() * sizeof(float)));
}

std::vector<float> readFloats(const std::string& path) {
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    std::vector<float> data(std::size_t(in.tellg()) / sizeof(float));
    in.seekg(0);
    in.read(reinterpret_cast<char*>(data.data()), std::streamsize(data.size() * sizeof(float)));
    return data;
}

// The PyTorch reference, answering one line per command.
class Reference {
public:
    Reference(const std::string& folder, int threads) {
        int toChild[2], fromChild[2];
        if (::pipe(toChild) != 0 || ::pipe(fromChild) != 0)
            throw std::runtime_error("pipe failed");
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, toChild[0], 0);
        posix_spawn_file_actions_adddup2(&actions, fromChild[1], 1);
        posix_spawn_file_actions_addclose(&actions, toChild[1]);
        posix_spawn_file_actions_addclose(&actions, fromChild[0]);
        const std::string script = std::string(TALVO_SOURCE_DIR) + "/bench/whisper/torch_reference.py";
        const std::string threadText = std::to_string(threads);
        std::vector<char*> argv{const_cast<char*>("/usr/bin/python3"), const_cast<char*>(script.c_str()),
                                const_cast<char*>(folder.c_str()), const_cast<char*>(threadText.c_str()),
                                nullptr};
        // PyTorch's own threads and those of the BLAS it calls are both held to the same count as ours.
        std::vector<std::string> settings{"OMP_NUM_THREADS=" + threadText,
                                          "OPENBLAS_NUM_THREADS=" + threadText,
                                          "MKL_NUM_THREADS=" + threadText};
        std::vector<char*> env;
        for (char** e = environ; *e; ++e)
            if (std::strncmp(*e, "OMP_NUM_THREADS=", 16) != 0 &&
                std::strncmp(*e, "OPENBLAS_NUM_THREADS=", 21) != 0 &&
                std::strncmp(*e, "MKL_NUM_THREADS=", 16) != 0)
                env.push_back(*e);
        for (auto& setting : settings)
            env.push_back(setting.data());
        env.push_back(nullptr);
        if (posix_spawn(&pid_, "/usr/bin/python3", &actions, nullptr, argv.data(), env.data()) != 0)
            throw std::runtime_error("cannot start /usr/bin/python3");
        posix_spawn_file_actions_destroy(&actions);
        ::close(toChild[0]);
        ::close(fromChild[1]);
        in_ = ::fdopen(toChild[1], "w");
        out_ = ::fdopen(fromChild[0], "r");
        if (readLine() != "ready")
            throw std::runtime_error("the PyTorch reference did not start");
    }
    ~Reference() {
        std::fclose(in_);
        std::fclose(out_);
        int status = 0;
        ::waitpid(pid_, &status, 0);
    }

    // Sends one command; returns the answer's words after "ok".
    std::vector<std::string> ask(const std::string& command) {
        std::fputs((command + "\n").c_str(), in_);
        std::fflush(in_);
        std::istringstream answer(readLine());
        std::vector<std::string> words;
        for (std::string w; answer >> w;)
            words.push_back(w);
        if (words.empty() || words[0] != "ok")
            throw std::runtime_error("the PyTorch reference failed: " + command);
        words.erase(words.begin());
        return words;
    }

private:
    std::string readLine() {
        std::string line;
        for (int c; (c = std::fgetc(out_)) != EOF && c != '\n';)
            line += char(c);
        return line;
    }
    pid_t pid_ = 0;
    FILE* in_ = nullptr;
    FILE* out_ = nullptr;
};

void ensureModel() {
    if (!std::ifstream(modelDir + "/model.safetensors")) {
        const std::string command = "/usr/bin/python3 '" + std::string(TALVO_SOURCE_DIR) +
                                    "/bench/whisper/make_bench_model.py' '" + modelDir + "'";
        if (std::system(command.c_str()) != 0)
            throw std::runtime_error("cannot generate the benchmark weights");
    }
}

// 30 s of a chirp over a low hum: a full window of varied spectra.
std::vector<float> chirp() {
    std::vector<float> samples(whisper::windowSamples);
    for (std::size_t i = 0; i < samples.size(); ++i) {
        const double t = double(i) / whisper::sampleRate;
        samples[i] = float(0.3 * std::sin(2 * std::numbers::pi * (100 * t + 60 * t * t)) +
                           0.05 * std::sin(2 * std::numbers::pi * 120 * t));
    }
    return samples;
}

struct Setup {
    std::shared_ptr<const whisper::Model> model;
    std::unique_ptr<Reference> reference;
    whisper::MelSpectrogram mel;
    whisper::AudioFeatures audio;
    std::string melFile = benchDir + "/mel.f32", audioFile = benchDir + "/audio.f32",
                torchOut = benchDir + "/torch-encoder.f32";
    double loadSeconds = 0;

    Setup() {
        ensureModel();
        const auto start = std::chrono::steady_clock::now();
        model = whisper::Model::load(modelDir, {threadCount()});
        loadSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        mel = model->logMel(chirp());
        writeFloats(melFile, mel.data);
        audio = model->encode(mel, 0);
        writeFloats(audioFile, audio.data);
        reference = std::make_unique<Reference>(modelDir, threadCount());
    }
};

Setup& setup() {
    static Setup s;
    return s;
}

double relativeDifference(const std::vector<float>& a, const std::vector<float>& b) {
    if (a.size() != b.size())
        return INFINITY;
    double worst = 0, scale = 0;
    for (std::size_t i = 0; i < a.size(); ++i) {
        worst = std::max(worst, std::fabs(double(a[i]) - b[i]));
        scale = std::max(scale, std::fabs(double(b[i])));
    }
    return worst / scale;
}

// Alternates which side runs first, so neither always meets the other's leftovers in caches or the scheduler.
template <typename Ours, typename Theirs> void interleave(int round, Ours&& ours, Theirs&& theirs) {
    if (round % 2 == 0) {
        ours();
        theirs();
    } else {
        theirs();
        ours();
    }
}

void addMemory(benchmark::State& state) {
    const double weights = double(setup().model->weights().bytes) / (1024 * 1024);
    const double peak = statusMegabytes("VmHWM:");
    state.counters["weights_MB"] = weights;
    state.counters["peak_rss_MB"] = peak;
    state.counters["rss_per_weights"] = peak / weights;
}

void BM_Encoder(benchmark::State& state) {
    auto& s = setup();
    double ours = 0, theirs = 0, difference = 0;
    int round = 0;
    for (auto _ : state) {
        double oursNow = 0, theirsNow = 0;
        auto runOurs = [&] {
            const auto start = std::chrono::steady_clock::now();
            auto out = s.model->encode(s.mel, 0);
            oursNow = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            benchmark::DoNotOptimize(out.data.data());
            s.audio = std::move(out);
        };
        auto runTheirs = [&] {
            theirsNow = std::stod(s.reference->ask("encode " + s.melFile + " " + s.torchOut)[0]);
        };
        interleave(round++, runOurs, runTheirs);
        state.SetIterationTime(oursNow);
        ours += oursNow;
        theirs += theirsNow;
        difference = std::max(difference, relativeDifference(s.audio.data, readFloats(s.torchOut)));
    }
    state.counters["torch_s"] = theirs / double(state.iterations());
    state.counters["ours_s"] = ours / double(state.iterations());
    state.counters["ratio"] = ours / theirs;
    state.counters["max_rel_diff"] = difference;
    state.counters["model_load_s"] = s.loadSeconds;
    addMemory(state);
    state.SetLabel(runsOn());
}

void BM_Decode32(benchmark::State& state) {
    auto& s = setup();
    writeFloats(s.audioFile, s.audio.data);
    double ours = 0, theirs = 0;
    bool same = true;
    int round = 0;
    for (auto _ : state) {
        std::vector<int> ourTokens;
        std::vector<std::string> answer;
        double oursNow = 0;
        auto runOurs = [&] {
            const auto start = std::chrono::steady_clock::now();
            whisper::DecoderSession session(s.model, s.audio);
            int token = startToken;
            for (int i = 0; i < decodeSteps; ++i) {
                const auto logits = session.step(std::span(&token, 1));
                token = int(std::max_element(logits.begin(), logits.end()) - logits.begin());
                ourTokens.push_back(token);
            }
            oursNow = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        };
        auto runTheirs = [&] {
            answer = s.reference->ask("decode " + s.audioFile + " " + std::to_string(decodeSteps) + " " +
                                      std::to_string(startToken));
        };
        interleave(round++, runOurs, runTheirs);
        state.SetIterationTime(oursNow);
        ours += oursNow;
        theirs += std::stod(answer[0]);
        for (std::size_t i = 0; i < ourTokens.size(); ++i)
            same = same && i + 1 < answer.size() && std::stoi(answer[i + 1]) == ourTokens[i];
    }
    state.counters["torch_s"] = theirs / double(state.iterations());
    state.counters["ours_s"] = ours / double(state.iterations());
    state.counters["ratio"] = ours / theirs;
    state.counters["same_tokens"] = same ? 1 : 0;
    addMemory(state);
    state.SetLabel(runsOn());
}

// What the decoder benchmarks share: a window's log-mel and encoder output, and the reference's greedy tokens.
struct DecodeInput {
    whisper::MelSpectrogram mel;
    whisper::AudioFeatures audio;
    std::vector<int> referenceTokens;
    double referenceSeconds = 0;

    DecodeInput() {
        ensureModel();
        auto model = whisper::Model::load(modelDir, {8});
        mel = model->logMel(chirp());
        audio = model->encode(mel, 0);
        const std::string file = benchDir + "/steps-audio.f32";
        writeFloats(file, audio.data);
        Reference reference(modelDir, 8);
        const auto answer = reference.ask("decode " + file + " " + std::to_string(decodeSteps) + " " +
                                          std::to_string(startToken));
        referenceSeconds = std::stod(answer[0]);
        for (std::size_t i = 1; i < answer.size(); ++i)
            referenceTokens.push_back(std::stoi(answer[i]));
    }
};

DecodeInput& decodeInput() {
    static DecodeInput input;
    return input;
}

std::shared_ptr<const whisper::Model> loadModel(int threads, bool half) {
    whisper::Options options;
    options.threads = threads;
    options.halfPrecisionDecoder = half;
    return whisper::Model::load(modelDir, options);
}

// 32 greedy steps from the start token; the logits of every step when wanted.
std::vector<int> greedy(whisper::DecoderSession& session, std::vector<std::vector<float>>* logits = nullptr) {
    std::vector<int> tokens;
    int token = startToken;
    for (int i = 0; i < decodeSteps; ++i) {
        const auto row = session.step(std::span(&token, 1));
        if (logits)
            logits->emplace_back(row.begin(), row.end());
        token = int(std::max_element(row.begin(), row.end()) - row.begin());
        tokens.push_back(token);
    }
    return tokens;
}

void BM_Memory(benchmark::State& state) {
    const bool half = state.range(0) != 0;
    const auto& input = decodeInput();
    double rss = 0, peak = 0, load = 0;
    for (auto _ : state) {
        {
            std::ofstream reset("/proc/self/clear_refs");
            reset << "5"; // resets the peak resident size to the current one
        }
        const double before = statusMegabytes("VmRSS:");
        load = loadNow();
        auto model = loadModel(8, half);
        const auto audio = model->encode(input.mel, 0);
        whisper::DecoderSession session(model, audio);
        greedy(session);
        rss = statusMegabytes("VmRSS:") - before;
        peak = statusMegabytes("VmHWM:") - before;
        state.counters["weights_MB"] = double(model->weights().bytes) / (1024 * 1024);
    }
    state.counters["rss_after_decoding_MB"] = rss;
    state.counters["peak_rss_MB"] = peak;
    state.counters["load"] = load;
}

// A STREAM-style copy and a pure read over 1 GiB arrays, split over a pool like the decoder's work. In large
// pages like the matrices a decoding step reads, or the limit would be that of small pages.
struct Arrays {
    static constexpr std::size_t count = std::size_t(256) << 20; // floats per array
    whisper::LargeArray<float> a = whisper::largeArray<float>(count), b = whisper::largeArray<float>(count);
    Arrays() {
        std::fill_n(a.get(), count, 1.0f);
        std::fill_n(b.get(), count, 2.0f);
    }
};

Arrays& arrays() {
    static Arrays a;
    return a;
}

void BM_MemoryCopy(benchmark::State& state) {
    auto& arr = arrays();
    whisper::ThreadPool pool(int(state.range(0)));
    const double load = loadNow();
    for (auto _ : state)
        pool.parallelFor(Arrays::count, [&](std::size_t i0, std::size_t i1) {
            std::memcpy(arr.b.get() + i0, arr.a.get() + i0, (i1 - i0) * sizeof(float));
        });
    state.counters["GB_per_s"] = benchmark::Counter(double(state.iterations()) * 2 * Arrays::count * 4 / 1e9,
                                                    benchmark::Counter::kIsRate);
    state.counters["load"] = load;
}

// Sums n floats with the widest loads the processor has (a copy of the function per vector width, picked at
// load) and four independent sums, so the loop waits on memory only: a plain loop in this file's baseline
// x86-64 reaches half of what one core can read.
__attribute__((target_clones("default", "avx2", "avx512f"))) float readAll(const float* p, std::size_t n) {
    using Vector = float __attribute__((vector_size(64), aligned(4)));
    constexpr std::size_t width = sizeof(Vector) / sizeof(float);
    Vector s0{}, s1{}, s2{}, s3{};
    for (std::size_t i = 0; i + 4 * width <= n; i += 4 * width) {
        s0 += *reinterpret_cast<const Vector*>(p + i);
        s1 += *reinterpret_cast<const Vector*>(p + i + width);
        s2 += *reinterpret_cast<const Vector*>(p + i + 2 * width);
        s3 += *reinterpret_cast<const Vector*>(p + i + 3 * width);
    }
    const Vector all = (s0 + s1) + (s2 + s3);
    float total = 0;
    for (std::size_t k = 0; k < width; ++k)
        total += all[k];
    return total;
}

// GB/s of one read of the whole 1 GiB array over the pool's threads.
double readOnce(whisper::ThreadPool& pool) {
    auto& arr = arrays();
    std::atomic<double> total = 0;
    const auto start = std::chrono::steady_clock::now();
    pool.parallelFor(Arrays::count, [&](std::size_t i0, std::size_t i1) {
        total.fetch_add(readAll(arr.a.get() + i0, i1 - i0));
    });
    const double elapsed = seconds(start);
    benchmark::DoNotOptimize(total.load());
    return double(Arrays::count) * sizeof(float) / elapsed / 1e9;
}

// The read limit per thread count: the best of several reads, measured once and kept for the ratios.
std::map<int, double>& readLimits() {
    static std::map<int, double> limits;
    return limits;
}

constexpr int readRuns = 7;

double readLimit(int threads) {
    auto& limits = readLimits();
    if (auto found = limits.find(threads); found != limits.end())
        return found->second;
    whisper::ThreadPool pool(threads);
    double best = 0;
    for (int i = 0; i < readRuns; ++i)
        best = std::max(best, readOnce(pool));
    return limits[threads] = best;
}

void BM_MemoryRead(benchmark::State& state) {
    const int threads = int(state.range(0));
    arrays();
    whisper::ThreadPool pool(threads);
    const double load = loadNow();
    std::vector<double> rates;
    for (auto _ : state) {
        const double rate = readOnce(pool);
        state.SetIterationTime(double(Arrays::count) * sizeof(float) / rate / 1e9);
        rates.push_back(rate);
    }
    const double best = *std::max_element(rates.begin(), rates.end());
    readLimits()[threads] = std::max(best, readLimits()[threads]);
    state.counters["GB_per_s_best"] = best;
    state.counters["GB_per_s_median"] = median(rates);
    state.counters["load"] = load;
    state.SetLabel(runsOn());
}

// One decoding step's reads without its arithmetic: the same bytes in the same sequence of pool calls (per layer
// the query, key and value weights in one call, the self-attention's output, the cross-attention's query, its
// keys and values, its output and the two feed-forward matrices, then the logits), each split like the
// products, 8 chunks per thread. Seconds of the best of several runs of 32 steps. Reading a step's few-MB
// matrices in short shares, with every thread waiting for the others between calls, is what a decoder can at
// best do; on virtual machines it can fall well below the 1 GiB-per-thread read limit.
double stepReadSeconds(whisper::ThreadPool& pool, const whisper::ModelConfig& c, std::size_t bytesPerValue) {
    const std::size_t d = std::size_t(c.dModel), ffn = std::size_t(c.decoderFfnDim);
    std::vector<std::size_t> calls;
    for (int l = 0; l < c.decoderLayers; ++l)
        for (std::size_t values : {3 * d * d, d * d, d * d, 2 * std::size_t(c.maxSourcePositions) * d, d * d,
                                   d * ffn, ffn * d})
            calls.push_back(values * bytesPerValue / sizeof(float));
    calls.push_back(std::size_t(c.vocabSize) * d * bytesPerValue / sizeof(float));
    const float* data = arrays().a.get();
    const std::size_t chunks = 8 * std::size_t(pool.threads());
    double best = 1e30;
    for (int run = 0; run < readRuns; ++run) {
        std::atomic<double> total = 0;
        const auto start = std::chrono::steady_clock::now();
        for (int step = 0; step < decodeSteps; ++step) {
            const float* from = data;
            for (std::size_t n : calls) {
                pool.parallelFor(
                    n, [&](std::size_t i0, std::size_t i1) { total.fetch_add(readAll(from + i0, i1 - i0)); },
                    chunks);
                from += n;
            }
        }
        best = std::min(best, seconds(start));
        benchmark::DoNotOptimize(total.load());
    }
    return best;
}

void BM_DecoderSteps(benchmark::State& state) {
    const int threads = int(state.range(0));
    const bool half = state.range(1) != 0;
    const auto& input = decodeInput();
    const double limit = readLimit(threads);
    const auto pagesBefore = whisper::largePages(); // the read limit's arrays
    auto model = loadModel(threads, half);
    const auto& c = model->config();
    const double load = loadNow();
    bool same = true;
    std::vector<double> runs, cpu;
    std::size_t calls = 0;
    whisper::LargePages pages;
    for (auto _ : state) {
        whisper::DecoderSession session(model, input.audio);
        const std::size_t callsBefore = model->pool().callsShared();
        const auto start = std::chrono::steady_clock::now();
        const double cpuStart = threadCpuSeconds();
        const auto tokens = greedy(session);
        runs.push_back(seconds(start));
        cpu.push_back(threadCpuSeconds() - cpuStart);
        calls = model->pool().callsShared() - callsBefore;
        pages = whisper::largePages();
        state.SetIterationTime(runs.back());
        same = same && tokens == input.referenceTokens;
    }
    // Every step reads the cross-attention keys and values of all layers besides the weights; they are in 16
    // bits when the decoder is.
    const double weights = double(model->weights().stepBytes());
    const double crossKV = 2.0 * c.decoderLayers * c.maxSourcePositions * c.dModel * (half ? 2 : 4);
    const double readSeconds = (weights + crossKV) / (limit * 1e9);
    const double best = minimum(runs) / decodeSteps, middle = median(runs) / decodeSteps;
    state.counters["min_s"] = minimum(runs);
    state.counters["median_s"] = median(runs);
    state.counters["step_ms"] = middle * 1e3;
    state.counters["MB_per_step"] = (weights + crossKV) / 1e6;
    state.counters["GB_per_s"] = (weights + crossKV) / best / 1e9;
    state.counters["read_limit_GB_per_s"] = limit;
    state.counters["per_read_limit_min"] = best / readSeconds;
    state.counters["per_read_limit_median"] = middle / readSeconds;
    const double stepRead = stepReadSeconds(model->pool(), c, half ? 2 : 4);
    state.counters["step_read_s"] = stepRead;
    state.counters["per_step_read_min"] = minimum(runs) / stepRead;
    if (threads == 1)
        state.counters["thread_cpu_min_s"] = minimum(cpu);
    else
        state.counters["pool_calls_per_step"] = double(calls) / decodeSteps;
    state.counters["same_tokens_as_torch"] = same ? 1 : 0;
    // Whether the streamed matrices and the session's keys and values sit in the large pages they asked for.
    state.counters["large_pages_asked_MB"] = double(pages.asked - pagesBefore.asked) / 1e6;
    state.counters["large_pages_granted_MB"] = double(pages.granted - pagesBefore.granted) / 1e6;
    state.counters["load"] = load;
    state.SetLabel(runsOn());
}

// What handing one call to the pool costs, with nothing to do in it: one chunk per thread, and eight (the split
// of a decoding step's products). A step makes about a hundred such calls (pool_calls_per_step above).
void BM_PoolHandOff(benchmark::State& state) {
    const int threads = int(state.range(0));
    const auto chunks = std::size_t(state.range(1)) * std::size_t(threads);
    whisper::ThreadPool pool(threads);
    const std::function<void(std::size_t, std::size_t)> nothing = [](std::size_t, std::size_t) {};
    const double load = loadNow();
    for (auto _ : state)
        pool.parallelFor(chunks, nothing, chunks);
    state.counters["load"] = load;
}

// How far the 16-bit decoder's logits lie from the fp32 decoder's, and whether it picks the same tokens.
void BM_HalfAgainstFull(benchmark::State& state) {
    const auto& input = decodeInput();
    auto full = loadModel(8, false), half = loadModel(8, true);
    double worst = 0;
    bool same = true;
    for (auto _ : state) {
        std::vector<std::vector<float>> a, b;
        whisper::DecoderSession s1(full, input.audio), s2(half, input.audio);
        same = greedy(s1, &a) == greedy(s2, &b);
        for (std::size_t i = 0; i < a.size() && i < b.size(); ++i)
            worst = std::max(worst, relativeDifference(b[i], a[i]));
    }
    state.counters["max_rel_diff_logits"] = worst;
    state.counters["same_tokens"] = same ? 1 : 0;
}

// The output projection (51865 x 768) for one token: the largest matrix a step reads.
void BM_HalfProduct(benchmark::State& state) {
    static const char* names[] = {"f32", "f16", "bf16"};
    const auto storage = whisper::Storage(state.range(0));
    const int threads = int(state.range(1));
    state.SetLabel(std::string(names[state.range(0)]) + ", " + runsOn());
    constexpr int rows = 51865, cols = 768;
    std::vector<float> wide(std::size_t(rows) * cols), x(cols), y(rows);
    std::mt19937 random(1);
    std::normal_distribution<float> normal(0, 0.05f);
    for (float& v : wide)
        v = normal(random);
    for (float& v : x)
        v = normal(random);
    std::vector<uint16_t> narrow(storage == whisper::Storage::f32 ? 0 : wide.size());
    whisper::Linear w;
    w.out = rows;
    w.in = cols;
    w.storage = storage;
    if (storage == whisper::Storage::f32) {
        w.weight = wide.data();
    } else {
        whisper::half::narrow(whisper::half::bestPath(), storage, wide.data(), narrow.data(), wide.size());
        w.half = narrow.data();
        wide = {};
    }
    whisper::ThreadPool pool(threads);
    const double load = loadNow();
    for (auto _ : state) {
        whisper::kernels::linear(pool, x.data(), 1, w, y.data());
        benchmark::DoNotOptimize(y.data());
    }
    state.counters["GB_per_s"] =
        benchmark::Counter(double(state.iterations()) * double(w.bytes()) / 1e9, benchmark::Counter::kIsRate);
    state.counters["load"] = load;
}

// One token against f16 weights on one thread, per vector path: the output projection's 51865 rows (80 MB,
// read from memory) and 2048 of them (3 MB, from the caches), so a kernel's memory and compute sides show apart.
void BM_HalfKernel(benchmark::State& state) {
    const auto path = whisper::half::Path(state.range(0));
    const int rows = int(state.range(1));
    constexpr int cols = 768;
    if (!whisper::half::canRun(path, whisper::half::cpuFeatures())) {
        state.SkipWithError("this processor cannot run that path");
        for (auto _ : state) {
        }
        return;
    }
    state.SetLabel(whisper::half::pathName(path));
    std::mt19937 random(1);
    std::normal_distribution<float> normal(0, 0.05f);
    std::vector<float> x(cols), y(static_cast<std::size_t>(rows)), wide(std::size_t(rows) * cols);
    for (float& v : wide)
        v = normal(random);
    for (float& v : x)
        v = normal(random);
    std::vector<uint16_t> w(wide.size());
    whisper::half::narrow(whisper::half::Path::scalar, whisper::Storage::f16, wide.data(), w.data(), w.size());
    const double load = loadNow();
    for (auto _ : state) {
        whisper::half::product(path, whisper::Storage::f16, x.data(), 1, cols, w.data(), rows, cols, cols, y.data(),
                               rows, false);
        benchmark::DoNotOptimize(y.data());
    }
    state.counters["GB_per_s"] = benchmark::Counter(double(state.iterations()) * double(w.size()) * 2 / 1e9,
                                                    benchmark::Counter::kIsRate);
    state.counters["load"] = load;
}

// The BLAS's throughput with `threads` cores busy: each thread runs its own single-threaded 1500 x 3072 x 768
// product (the size of the encoder's largest), so nothing is shared or done twice. The best of three.
double sgemmGflops(int threads) {
    static std::map<int, double> rates;
    if (auto found = rates.find(threads); found != rates.end())
        return found->second;
    constexpr int m = 1500, n = 3072, k = 768;
    struct Operands {
        std::vector<float> a = std::vector<float>(std::size_t(m) * k, 0.01f),
                           b = std::vector<float>(std::size_t(n) * k, 0.02f),
                           c = std::vector<float>(std::size_t(m) * n);
    };
    std::vector<Operands> operands(static_cast<std::size_t>(threads));
    double best = 0;
    for (int run = 0; run < 3; ++run) {
        std::atomic<int> ready = 0;
        std::vector<std::thread> workers;
        const auto start = std::chrono::steady_clock::now();
        for (auto& o : operands)
            workers.emplace_back([&o, &ready, threads] {
                ready.fetch_add(1);
                while (ready.load() < threads) {
                }
                cblas_sgemm(CblasRowMajor, CblasNoTrans, CblasTrans, m, n, k, 1.0f, o.a.data(), k, o.b.data(), k,
                            0.0f, o.c.data(), n);
            });
        for (auto& w : workers)
            w.join();
        best = std::max(best, 2.0 * m * n * k * threads / seconds(start) / 1e9);
    }
    return rates[threads] = best;
}

// One self-attention call of the encoder (1500 queries and keys, 12 heads of 64), per thread count: the sgemm
// path and the fused kernel on each vector path. min and median of the calls, the rate of its
// multiply-adds, and the time its 12 calls take in one window.
void BM_Attention(benchmark::State& state) {
    const int threads = int(state.range(0));
    const int kernel = int(state.range(1)); // 0: sgemm, 1: fused AVX2, 2: fused AVX-512
    const auto path = kernel == 2 ? whisper::half::Path::avx512 : whisper::half::Path::avx2;
    constexpr int positions = 1500, d = 768, heads = 12, layers = 12;
    if (kernel > 0 && !whisper::attention::fusedRuns(path, d, heads)) {
        state.SkipWithError("this processor cannot run that path");
        for (auto _ : state) {
        }
        return;
    }
    static const char* names[] = {"sgemm", "fused avx2", "fused avx512"};
    state.SetLabel(std::string(names[kernel]) + ", " + runsOn());
    const std::size_t n = std::size_t(positions) * d;
    std::vector<float> q(n), k(n), v(n), out(n), work(whisper::attention::workFloats(positions, d, heads));
    std::mt19937 random(3);
    std::normal_distribution<float> normal(0, 1.0f);
    for (auto* m : {&q, &k, &v})
        for (float& x : *m)
            x = normal(random);
    openblas_set_num_threads(1); // as a loaded model has it: each of our threads calls a one-thread sgemm
    whisper::ThreadPool pool(threads);
    auto call = [&] {
        if (kernel == 0)
            whisper::attention::full(pool, q.data(), positions, k.data(), v.data(), positions, d, heads,
                                     out.data());
        else
            whisper::attention::fused(pool, path, q.data(), positions, k.data(), v.data(), positions, d, heads,
                                      out.data(), work.data());
        benchmark::DoNotOptimize(out.data());
    };
    call(); // warm up: the pool's threads, the scratch, the pages
    const double load = loadNow();
    std::vector<double> runs;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        call();
        runs.push_back(seconds(start));
        state.SetIterationTime(runs.back());
    }
    state.counters["min_ms"] = minimum(runs) * 1e3;
    state.counters["median_ms"] = median(runs) * 1e3;
    state.counters["GFLOPS"] = 4.0 * positions * positions * d / minimum(runs) / 1e9;
    state.counters["per_window_s"] = minimum(runs) * layers;
    state.counters["load"] = load;
}

void BM_Sgemm(benchmark::State& state) {
    const int threads = int(state.range(0));
    const double load = loadNow();
    double rate = 0;
    for (auto _ : state)
        rate = sgemmGflops(threads);
    state.counters["GFLOPS"] = rate;
    state.counters["load"] = load;
    state.SetLabel(runsOn());
}

// The encoder's and the cross-attention keys' and values' floating-point operations, almost all of them in
// matrix products: what sgemm's rate turns into a bound.
double encoderFlops(const whisper::ModelConfig& c) {
    const double p = c.maxSourcePositions, d = c.dModel;
    const double convolutions = 2 * (2 * p) * d * (c.nMels * 3) + 2 * p * d * (d * 3);
    const double layer = 4 * (2 * p * d * d) + 2 * (2 * p * d * c.encoderFfnDim) + 2 * (2 * p * p * d);
    const double cross = c.decoderLayers * 2 * (2 * p * d * d);
    return convolutions + c.encoderLayers * layer + cross;
}

struct EncoderFigures {
    std::vector<double> runs; // seconds
    std::vector<double> cpu;  // the calling thread's CPU seconds
    double gflops = 0;        // sgemm's rate at the same thread count
    double flops = 0;
    std::string label;
};

// Encodes a window and computes its cross-attention keys and values, once to warm up, then `count` times.
EncoderFigures measureEncoder(int threads, int count) {
    ensureModel();
    EncoderFigures f;
    auto model = loadModel(threads, true);
    const auto mel = model->logMel(chirp());
    for (int i = 0; i <= count; ++i) {
        const auto start = std::chrono::steady_clock::now();
        const double cpuStart = threadCpuSeconds();
        auto audio = model->encode(mel, 0);
        whisper::DecoderSession session(model, audio);
        if (i > 0) {
            f.runs.push_back(seconds(start));
            f.cpu.push_back(threadCpuSeconds() - cpuStart);
        }
    }
    f.gflops = sgemmGflops(threads);
    f.flops = encoderFlops(model->config());
    f.label = runsOn();
    return f;
}

constexpr int encoderRuns = 3;
const char* const childVariable = "TALVO_BENCH_ENCODER_THREADS";

// The same measurement in a child process whose environment lacks OPENBLAS_CORETYPE, so that its BLAS picks
// the core for this processor.
EncoderFigures measureEncoderWithoutCoreType(int threads) {
    int fromChild[2];
    if (::pipe(fromChild) != 0)
        throw std::runtime_error("pipe failed");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fromChild[1], 1);
    posix_spawn_file_actions_addclose(&actions, fromChild[0]);
    std::vector<std::string> settings{std::string(childVariable) + "=" + std::to_string(threads)};
    std::vector<char*> env;
    for (char** e = environ; *e; ++e)
        if (std::strncmp(*e, "OPENBLAS_CORETYPE=", 18) != 0)
            env.push_back(*e);
    for (auto& setting : settings)
        env.push_back(setting.data());
    env.push_back(nullptr);
    char self[] = "/proc/self/exe";
    char* argv[] = {self, nullptr};
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, self, &actions, nullptr, argv, env.data());
    posix_spawn_file_actions_destroy(&actions);
    ::close(fromChild[1]);
    if (spawned != 0) {
        ::close(fromChild[0]);
        throw std::runtime_error("cannot start the benchmark's child process");
    }
    std::string out;
    char buffer[4096];
    for (ssize_t got; (got = ::read(fromChild[0], buffer, sizeof buffer)) > 0;)
        out.append(buffer, std::size_t(got));
    ::close(fromChild[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    // "gflops flops run cpu run cpu ...\nlabel\n"
    EncoderFigures f;
    std::istringstream in(out);
    std::string numbers;
    std::getline(in, numbers);
    std::getline(in, f.label);
    std::istringstream values(numbers);
    values >> f.gflops >> f.flops;
    for (double run, cpu; values >> run >> cpu;) {
        f.runs.push_back(run);
        f.cpu.push_back(cpu);
    }
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 || f.runs.empty())
        throw std::runtime_error("the benchmark's child process failed: " + out);
    return f;
}

int runEncoderChild(int threads) {
    const auto f = measureEncoder(threads, encoderRuns);
    std::printf("%.9g %.9g", f.gflops, f.flops);
    for (std::size_t i = 0; i < f.runs.size(); ++i)
        std::printf(" %.9g %.9g", f.runs[i], f.cpu[i]);
    std::printf("\n%s\n", f.label.c_str());
    return 0;
}

void BM_EncoderThreads(benchmark::State& state) {
    const int threads = int(state.range(0));
    const bool ownCore = state.range(1) != 0;
    if (ownCore && whisper::blasInfo().setting.empty()) {
        state.SkipWithError("OPENBLAS_CORETYPE is not set: core:0 already ran on the core picked for this "
                            "processor");
        for (auto _ : state) {
        }
        return;
    }
    const double load = loadNow();
    EncoderFigures f;
    for (auto _ : state) {
        f = ownCore ? measureEncoderWithoutCoreType(threads) : measureEncoder(threads, encoderRuns);
        state.SetIterationTime(minimum(f.runs));
    }
    const double bound = f.flops / (f.gflops * 1e9);
    state.counters["min_s"] = minimum(f.runs);
    state.counters["median_s"] = median(f.runs);
    state.counters["bound_s"] = bound;
    state.counters["sgemm_GFLOPS"] = f.gflops;
    state.counters["per_bound_min"] = minimum(f.runs) / bound;
    state.counters["per_bound_median"] = median(f.runs) / bound;
    if (threads == 1)
        state.counters["thread_cpu_min_s"] = minimum(f.cpu);
    state.counters["load"] = load;
    state.SetLabel(f.label);
}

BENCHMARK(BM_Memory)->ArgName("half")->Arg(0)->Arg(1)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MemoryCopy)
    ->ArgName("threads")
    ->Arg(1)
    ->Arg(2)
    ->Arg(4)
    ->Arg(8)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MemoryRead)
    ->ArgName("threads")
    ->Arg(1)
    ->Arg(2)
    ->Arg(4)
    ->Arg(8)
    ->UseManualTime()
    ->Iterations(readRuns)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DecoderSteps)
    ->ArgNames({"threads", "half"})
    ->ArgsProduct({{1, 2, 4, 8}, {0, 1}})
    ->UseManualTime()
    ->Iterations(5)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PoolHandOff)
    ->ArgNames({"threads", "chunks_per_thread"})
    ->ArgsProduct({{2, 4, 8}, {1, 8}})
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_HalfAgainstFull)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HalfProduct)
    ->ArgNames({"storage", "threads"})
    ->ArgsProduct({{0, 1, 2}, {1, 8}})
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HalfKernel)
    ->ArgNames({"path", "rows"})
    ->ArgsProduct({{int(whisper::half::Path::avx2), int(whisper::half::Path::avx512)}, {51865, 2048}})
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Attention)
    ->ArgNames({"threads", "kernel"})
    ->ArgsProduct({{1, 2, 4, 8}, {0, 1, 2}})
    ->UseManualTime()
    ->Iterations(7)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Sgemm)->ArgName("threads")->Arg(1)->Arg(2)->Arg(4)->Arg(8)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EncoderThreads)
    ->ArgNames({"threads", "core"})
    ->ArgsProduct({{1, 2, 4, 8}, {0, 1}})
    ->UseManualTime()
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Encoder)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Decode32)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    if (const char* threads = std::getenv(childVariable))
        return runEncoderChild(std::atoi(threads));
    benchmark::Initialize(&argc, argv);
    benchmark::AddCustomContext("threads", std::to_string(threadCount()));
    benchmark::AddCustomContext("processor_features", whisper::half::describe(whisper::half::cpuFeatures()));
    benchmark::AddCustomContext("half_kernels", whisper::half::pathName(whisper::half::bestPath()));
    benchmark::AddCustomContext("blas", whisper::describe(whisper::blasInfo()));
    benchmark::AddCustomContext("transparent_huge_pages", whisper::largePageMode());
    talvo::bench::runSpecifiedBenchmarksNotingLoad();
    benchmark::Shutdown();
    return 0;
}

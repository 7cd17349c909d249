// Whisper-small-sized encoder and decoder: memory, decoding steps against the machine's memory bandwidth, and
// both against the PyTorch reference.
//
// Random weights with whisper-small's dimensions are generated on first use into the build folder.
//  - BM_Memory: resident size of a fresh model with one window encoded and 32 tokens decoded, per decoder
//    precision (the peak is reset first, so earlier benchmarks do not count).
//  - BM_DecoderSteps: 32 greedy decoding steps at 1, 2, 4 and 8 threads, decoder weights in fp32 and in 16
//    bits; the bytes one step reads and the bandwidth that achieves, next to BM_MemoryCopy (a STREAM-style
//    copy, bytes read plus written) and BM_MemoryRead (a pure read, what a step does) at the same thread count.
//    Greedy tokens are checked against the PyTorch reference.
//  - BM_HalfProduct: the output projection alone, one token, per storage format.
//  - BM_EncoderThreads: the encoder (with the cross-attention keys and values) per thread count.
//  - BM_Encoder, BM_Decode32: ours and the reference (a python3 process over pipes, same thread count) back to
//    back, alternating which goes first, so both see the same machine load. TALVO_BENCH_THREADS sets their
//    thread count (default 4).
// Every benchmark reports the load average it met.

#include "bench/LoadAverage.h"
#include "whisper/Kernels.h"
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
#include <memory>
#include <numbers>
#include <random>
#include <spawn.h>
#include <sstream>
#include <stdexcept>
#include <string>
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

// A STREAM-style copy and a pure read over 2 x 512 MiB, split over a pool like the decoder's work.
struct Arrays {
    static constexpr std::size_t count = std::size_t(128) << 20; // floats per array
    std::unique_ptr<float[]> a{new float[count]}, b{new float[count]};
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

void BM_MemoryRead(benchmark::State& state) {
    auto& arr = arrays();
    whisper::ThreadPool pool(int(state.range(0)));
    const double load = loadNow();
    for (auto _ : state) {
        std::atomic<double> total = 0;
        pool.parallelFor(Arrays::count, [&](std::size_t i0, std::size_t i1) {
            float lanes[16] = {};
            for (std::size_t i = i0; i + 16 <= i1; i += 16)
                for (int k = 0; k < 16; ++k)
                    lanes[k] += arr.a[i + k];
            double sum = 0;
            for (float l : lanes)
                sum += l;
            total.fetch_add(sum);
        });
        benchmark::DoNotOptimize(total.load());
    }
    state.counters["GB_per_s"] = benchmark::Counter(double(state.iterations()) * Arrays::count * 4 / 1e9,
                                                    benchmark::Counter::kIsRate);
    state.counters["load"] = load;
}

void BM_DecoderSteps(benchmark::State& state) {
    const int threads = int(state.range(0));
    const bool half = state.range(1) != 0;
    const auto& input = decodeInput();
    auto model = loadModel(threads, half);
    const auto& c = model->config();
    const double load = loadNow();
    bool same = true;
    double steps = 0;
    for (auto _ : state) {
        whisper::DecoderSession session(model, input.audio);
        const auto start = std::chrono::steady_clock::now();
        const auto tokens = greedy(session);
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        state.SetIterationTime(seconds);
        steps += seconds;
        same = same && tokens == input.referenceTokens;
    }
    const double stepSeconds = steps / double(state.iterations()) / decodeSteps;
    // Every step reads the cross-attention keys and values of all layers besides the weights; they are in 16
    // bits when the decoder is.
    const double weights = double(model->weights().stepBytes());
    const double crossKV = 2.0 * c.decoderLayers * c.maxSourcePositions * c.dModel * (half ? 2 : 4);
    state.counters["step_ms"] = stepSeconds * 1e3;
    state.counters["weights_MB_per_step"] = weights / 1e6;
    state.counters["crossKV_MB_per_step"] = crossKV / 1e6;
    state.counters["GB_per_s"] = (weights + crossKV) / stepSeconds / 1e9;
    state.counters["same_tokens_as_torch"] = same ? 1 : 0;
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
    state.SetLabel(names[state.range(0)]);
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

void BM_EncoderThreads(benchmark::State& state) {
    const auto& input = decodeInput();
    auto model = loadModel(int(state.range(0)), true);
    const double load = loadNow();
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        auto audio = model->encode(input.mel, 0);
        whisper::DecoderSession session(model, audio); // computes the cross-attention keys and values
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    state.counters["load"] = load;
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
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DecoderSteps)
    ->ArgNames({"threads", "half"})
    ->ArgsProduct({{1, 2, 4, 8}, {0, 1}})
    ->UseManualTime()
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HalfAgainstFull)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HalfProduct)
    ->ArgNames({"storage", "threads"})
    ->ArgsProduct({{0, 1, 2}, {1, 8}})
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EncoderThreads)
    ->ArgName("threads")
    ->Arg(1)
    ->Arg(2)
    ->Arg(4)
    ->Arg(8)
    ->UseManualTime()
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Encoder)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Decode32)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::AddCustomContext("threads", std::to_string(threadCount()));
    benchmark::AddCustomContext("openblas_config", openblas_get_config());
    talvo::bench::runSpecifiedBenchmarksNotingLoad();
    benchmark::Shutdown();
    return 0;
}

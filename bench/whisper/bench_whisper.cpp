// Whisper-small-sized encoder and decoder against the PyTorch reference, interleaved in one run.
//
// Random weights with whisper-small's dimensions are generated on first use into the build folder. Each
// iteration runs our code and the reference (a python3 process over pipes, same thread count) back to back,
// alternating which goes first, so both see the same machine load. Iteration time is ours; the counters give
// the reference's time, the ratio, how far the results differ, and resident memory against the fp32 weights.
// TALVO_BENCH_THREADS sets the thread count (default 4).
#include "whisper/Weights.h"
#include "whisper/Whisper.h"

#include <benchmark/benchmark.h>
#include <cblas.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <numbers>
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

std::string loadAverage() {
    std::ifstream in("/proc/loadavg");
    std::string a, b, c;
    in >> a >> b >> c;
    return a + " " + b + " " + c;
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

struct Setup {
    std::shared_ptr<const whisper::Model> model;
    std::unique_ptr<Reference> reference;
    whisper::MelSpectrogram mel;
    whisper::AudioFeatures audio;
    std::string melFile = benchDir + "/mel.f32", audioFile = benchDir + "/audio.f32",
                torchOut = benchDir + "/torch-encoder.f32";
    double loadSeconds = 0;

    Setup() {
        if (!std::ifstream(modelDir + "/model.safetensors")) {
            const std::string command = "/usr/bin/python3 '" + std::string(TALVO_SOURCE_DIR) +
                                        "/bench/whisper/make_bench_model.py' '" + modelDir + "'";
            if (std::system(command.c_str()) != 0)
                throw std::runtime_error("cannot generate the benchmark weights");
        }
        const auto start = std::chrono::steady_clock::now();
        model = whisper::Model::load(modelDir, {threadCount()});
        loadSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        // 30 s of a chirp over a low hum: a full window of varied spectra.
        std::vector<float> samples(whisper::windowSamples);
        for (std::size_t i = 0; i < samples.size(); ++i) {
            const double t = double(i) / whisper::sampleRate;
            samples[i] = float(0.3 * std::sin(2 * std::numbers::pi * (100 * t + 60 * t * t)) +
                               0.05 * std::sin(2 * std::numbers::pi * 120 * t));
        }
        mel = model->logMel(samples);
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

BENCHMARK(BM_Encoder)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Decode32)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::AddCustomContext("threads", std::to_string(threadCount()));
    benchmark::AddCustomContext("openblas_config", openblas_get_config());
    benchmark::AddCustomContext("load_average_before", loadAverage());
    benchmark::AddCustomContext("model_load_s", std::to_string(setup().loadSeconds));
    benchmark::RunSpecifiedBenchmarks();
    std::printf("load average after: %s\n", loadAverage().c_str());
    benchmark::Shutdown();
    return 0;
}

// Loading a large site: a devsite of 50 groups of 100 templates of 2 KB each (5,000
// templates; BENCH_GROUPS=500 makes it 50,000). Measures the step from the bytes of the
// "list_all" answer in memory to a ready tree (checking the text, reading the groups
// and templates out of it, decoding their texts), the memory the tree holds per
// template, the whole load over HTTP, and resolving every path of the volume.
#include "DevsiteProcess.h"
#include "model/base/EELog.h"
#include "model/base/SharedUtilities.h"
#include "model/module/EEAnswerReading.h"
#include "model/module/EEAnswerText.h"
#include "model/module/EEWebInterface.h"
#include "model/site/EEFileProtocol.h"
#include "model/site/EESite.h"

#include <benchmark/benchmark.h>
#include <cstdlib>
#include <malloc.h>

using namespace quillet;

namespace {

int groupsFromEnvironment() {
    const char* groups = std::getenv("BENCH_GROUPS");
    const int count = groups != nullptr ? std::atoi(groups) : 0;
    return count > 0 ? count : 50;
}

const int kGroups = groupsFromEnvironment();
constexpr int kTemplatesPerGroup = 100;
const int kTemplates = kGroups * kTemplatesPerGroup;

struct Session {
    Session()
        : site({"--groups", std::to_string(kGroups), "--templates-per-group",
                std::to_string(kTemplatesPerGroup), "--template-bytes", "2048", "--username",
                "bench", "--password", "bench-password"}) {
        setLogSink([](const std::string&) {});
        details = {
            {"adminURL", site.cpURL()}, {"username", "bench"}, {"password", "bench-password"}};
        client = EEWebInterface::initWithHostDetails(details);
        if (client) {
            // The answer's bytes as the site sent them.
            if (Outcome<EEAnswerText> text = client->requestAnswerText(EEListAllRequest)) {
                answerText = std::string(text->json());
            }
            // The same answer as PHP's json_encode writes it: every "/" as "\/" (the
            // devsite's texts hold "/" only inside strings).
            for (const char c : answerText) {
                phpAnswerText += c == '/' ? std::string("\\/") : std::string(1, c);
            }
        }
    }
    test::DevsiteProcess site;
    HostDetails details;
    std::shared_ptr<EEWebInterface> client;
    std::string answerText;
    std::string phpAnswerText;
};

Session& session() {
    static Session s;
    return s;
}

bool ready(benchmark::State& state) {
    if (session().answerText.empty()) {
        state.SkipWithError("no list_all answer from the devsite");
        return false;
    }
    return true;
}

std::size_t heapInUse() {
    return mallinfo2().uordblks;
}

// Reading the captured answer as one JSON value, as every other answer is read
// (simdjson, the value built in nlohmann/json)...
void BM_ParseListAllAnswer(benchmark::State& state) {
    if (!ready(state)) {
        return;
    }
    std::string error;
    for (auto _ : state) {
        benchmark::DoNotOptimize(readJSONObject(session().answerText, &error));
    }
    state.counters["answer_MB"] = static_cast<double>(session().answerText.size()) / 1e6;
}

// ... and with nlohmann/json alone, for comparison.
void BM_ParseListAllAnswerNlohmannOnly(benchmark::State& state) {
    if (!ready(state)) {
        return;
    }
    for (auto _ : state) {
        benchmark::DoNotOptimize(nlohmann::json::parse(session().answerText));
    }
}

// Checking the answer's text in full and taking its members, as every "list_all"
// answer is checked before anything is built from it.
void BM_CheckAnswerText(benchmark::State& state) {
    if (!ready(state)) {
        return;
    }
    for (auto _ : state) {
        state.PauseTiming();
        HTTPBody body(session().answerText);
        state.ResumeTiming();
        std::string error;
        benchmark::DoNotOptimize(EEAnswerText::read(body, &error));
    }
    state.SetBytesProcessed(state.iterations() *
                            static_cast<std::int64_t>(session().answerText.size()));
}

// From the answer's bytes in memory to a ready tree: the text checked, then the groups,
// templates and texts read out of it. The tree's heap use per template is reported
// beside the time.
void answerBytesToTree(benchmark::State& state, const std::string& answerText) {
    if (!ready(state)) {
        return;
    }
    std::size_t bytesPerTemplate = 0;
    for (auto _ : state) {
        state.PauseTiming();
        HTTPBody body(answerText);
        auto site = std::make_unique<EESite>(session().client);
        const std::size_t before = heapInUse();
        state.ResumeTiming();
        std::string error;
        std::optional<EEAnswerText> text = EEAnswerText::read(body, &error);
        if (!text || !site->applyListAllAnswer(*text)) {
            state.SkipWithError("the answer did not read");
            break;
        }
        text.reset();
        state.PauseTiming();
        bytesPerTemplate = (heapInUse() - before) / static_cast<std::size_t>(kTemplates);
        site.reset();
        state.ResumeTiming();
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(answerText.size()));
    state.counters["answer_MB"] = static_cast<double>(answerText.size()) / 1e6;
    state.counters["heap_bytes_per_template"] = static_cast<double>(bytesPerTemplate);
    state.counters["text_bytes_per_template"] = 2048;
}

void BM_AnswerBytesToTree(benchmark::State& state) {
    answerBytesToTree(state, session().answerText);
}

// The same with every "/" written "\/", as a PHP module writes its answers.
void BM_AnswerBytesToTreePHPSlashes(benchmark::State& state) {
    answerBytesToTree(state, session().phpAnswerText);
}

// The whole load as the helper does it: "list_all" over HTTP, then the tree.
void BM_LoadSiteOverHTTP(benchmark::State& state) {
    if (!ready(state)) {
        return;
    }
    auto client = session().client;
    for (auto _ : state) {
        auto site = EESite::initWithInterfaceAndHostDetails(
            [&](const HostDetails&) -> std::shared_ptr<EEInterfaceProtocol> { return client; },
            session().details, 0);
        if (!site || site->folders().size() != static_cast<std::size_t>(kGroups) + 2) {
            state.SkipWithError("the site did not load");
            break;
        }
    }
}

// fileAtPath over every file path of the volume, in caching mode.
void BM_FileAtPathEveryPath(benchmark::State& state) {
    if (!ready(state)) {
        return;
    }
    auto client = session().client;
    auto site = EESite::initWithInterfaceAndHostDetails(
        [&](const HostDetails&) -> std::shared_ptr<EEInterfaceProtocol> { return client; },
        session().details, 0);
    if (!site) {
        state.SkipWithError("the site did not load");
        return;
    }
    std::vector<std::string> paths;
    for (const auto& folder : site->folders()) {
        for (const auto& name : folder->fileNames()) {
            std::string path = "/";
            path.append(folder->name()).append("/").append(name);
            paths.push_back(std::move(path));
        }
    }
    for (auto _ : state) {
        for (const auto& path : paths) {
            if (!site->fileAtPath(path)) {
                state.SkipWithError("a listed path did not resolve");
                break;
            }
        }
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(paths.size()));
    state.counters["paths"] = static_cast<double>(paths.size());
}

BENCHMARK(BM_ParseListAllAnswer)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ParseListAllAnswerNlohmannOnly)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CheckAnswerText)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AnswerBytesToTree)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AnswerBytesToTreePHPSlashes)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadSiteOverHTTP)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FileAtPathEveryPath)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();

// Loading a large site: a devsite of 50 groups of 100 templates of 2 KB each (5,000
// templates). Measures the step from the "list_all" answer to a ready tree (reading
// the JSON text, building the groups and templates), the memory the tree holds per
// template, the whole load over HTTP, and resolving every path of the volume.
#include "DevsiteProcess.h"
#include "EEAnswerReading.h"
#include "EEFileProtocol.h"
#include "EELog.h"
#include "EESite.h"
#include "EEWebInterface.h"
#include "SharedUtilities.h"

#include <benchmark/benchmark.h>
#include <malloc.h>

using namespace quillet;

namespace {

constexpr int kGroups = 50;
constexpr int kTemplatesPerGroup = 100;
constexpr int kTemplates = kGroups * kTemplatesPerGroup;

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
            answer = client->request(EEListAllRequest);
        }
        if (answer) {
            answerText = answer->dump();
        }
    }
    test::DevsiteProcess site;
    HostDetails details;
    std::shared_ptr<EEWebInterface> client;
    std::optional<EEAnswer> answer;
    std::string answerText;
};

Session& session() {
    static Session s;
    return s;
}

bool ready(benchmark::State& state) {
    if (!session().answer) {
        state.SkipWithError("no list_all answer from the devsite");
        return false;
    }
    return true;
}

std::size_t heapInUse() {
    return mallinfo2().uordblks;
}

// Reading the captured answer text as JSON, as the module client does (simdjson)...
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

// Building the tree from the parsed answer; the tree's heap use per template is
// reported beside the time.
void BM_BuildTreeFromAnswer(benchmark::State& state) {
    if (!ready(state)) {
        return;
    }
    std::size_t bytesPerTemplate = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto site = std::make_unique<EESite>(session().client);
        const std::size_t before = heapInUse();
        state.ResumeTiming();
        site->applyListAllAnswer(session().answer);
        state.PauseTiming();
        bytesPerTemplate = (heapInUse() - before) / kTemplates;
        site.reset();
        state.ResumeTiming();
    }
    state.counters["heap_bytes_per_template"] = static_cast<double>(bytesPerTemplate);
    state.counters["text_bytes_per_template"] = 2048;
}

// From the answer text to a ready tree.
void BM_ParseAndBuildTree(benchmark::State& state) {
    if (!ready(state)) {
        return;
    }
    for (auto _ : state) {
        EESite site(session().client);
        std::string error;
        site.applyListAllAnswer(*readJSONObject(session().answerText, &error));
        benchmark::DoNotOptimize(site.folders().size());
    }
}

// The whole load as the helper does it: "list_all" over HTTP, then the tree.
void BM_LoadSiteOverHTTP(benchmark::State& state) {
    if (!ready(state)) {
        return;
    }
    auto client = session().client;
    for (auto _ : state) {
        EESite::resetSharedEESiteForTesting();
        auto site = EESite::initWithInterfaceAndHostDetails(
            [&](const HostDetails&) -> std::shared_ptr<EEInterfaceProtocol> { return client; },
            session().details, 0);
        if (!site || site->folders().size() != kGroups + 2) {
            state.SkipWithError("the site did not load");
            break;
        }
    }
    EESite::resetSharedEESiteForTesting();
}

// fileAtPath over every file path of the volume, in caching mode.
void BM_FileAtPathEveryPath(benchmark::State& state) {
    if (!ready(state)) {
        return;
    }
    EESite::resetSharedEESiteForTesting();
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
    EESite::resetSharedEESiteForTesting();
}

BENCHMARK(BM_ParseListAllAnswer)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ParseListAllAnswerNlohmannOnly)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BuildTreeFromAnswer)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ParseAndBuildTree)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadSiteOverHTTP)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FileAtPathEveryPath)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();

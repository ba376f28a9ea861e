// Module round trips against the local site: a reading command (GET) and a changing
// command (POST), over the kept-alive connection and with a new connection per call.
#include "DevsiteProcess.h"
#include "model/base/EELog.h"
#include "model/base/SharedUtilities.h"
#include "model/module/EEWebInterface.h"

#include <benchmark/benchmark.h>

using namespace quillet;

namespace {

struct Session {
    Session() : site({"--username", "bench", "--password", "bench-password"}) {
        setLogSink([](const std::string&) {});
        client = EEWebInterface::initWithHostDetails(
            {{"adminURL", site.cpURL()}, {"username", "bench"}, {"password", "bench-password"}});
        if (Outcome<EEAnswer> all = client ? client->request(EEListAllRequest)
                                           : Outcome<EEAnswer>(notConnectedFailure())) {
            tmpl = integerValue(all->at("groups").at(0).at("templates").at(0), "id");
        }
    }
    test::DevsiteProcess site;
    std::shared_ptr<EEWebInterface> client;
    ItemID tmpl;
};

Session& session() {
    static Session s;
    return s;
}

// The logged-in session with the connection reuse the benchmark's argument asks for;
// none (and the benchmark skipped) when the devsite could not be reached.
Session* readySession(benchmark::State& state) {
    Session& s = session();
    if (!s.client || !s.tmpl) {
        state.SkipWithError("no session");
        return nullptr;
    }
    s.client->exchange().setReuseConnections(state.range(0) != 0);
    return &s;
}

void BM_ReadTemplate(benchmark::State& state) {
    Session* ready = readySession(state);
    if (ready == nullptr) {
        return;
    }
    Session& s = *ready;
    for (auto _ : state) {
        Outcome<Bytes> text = s.client->dataForTemplate(s.tmpl);
        benchmark::DoNotOptimize(text);
        if (!text) {
            state.SkipWithError("read failed");
            break;
        }
    }
    state.SetLabel(state.range(0) != 0 ? "kept-alive" : "new connection");
}

void BM_UpdateTemplate(benchmark::State& state) {
    Session* ready = readySession(state);
    if (ready == nullptr) {
        return;
    }
    Session& s = *ready;
    Bytes text(2048, 'x');
    for (auto _ : state) {
        text[0] = static_cast<std::uint8_t>('a' + state.iterations() % 26);
        if (!s.client->setDataForTemplate(text, s.tmpl)) {
            state.SkipWithError("save failed");
            break;
        }
    }
    state.SetLabel(state.range(0) != 0 ? "kept-alive" : "new connection");
}

BENCHMARK(BM_ReadTemplate)->Arg(1)->Arg(0)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_UpdateTemplate)->Arg(1)->Arg(0)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();

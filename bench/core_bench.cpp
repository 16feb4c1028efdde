// The engine's hot paths against their floors: an idle Step against one bare readiness
// check, one KEY_REPLY against one bare modular exponentiation, and a full payload walk.
#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "core/AccountSnapshot.h"
#include "core/BrinCore.h"
#include "tests/support/FakeClock.h"
#include "tests/support/ScriptedPeer.h"
#include "tests/support/TestSeams.h"

namespace {

const char kLogin[] = "bench";
const char kPassword[] = "pw";

// An engine talking to a loopback test server, on a clock that never moves.
struct Rig {
    FakeClock clock;
    ScriptedPeer peer{kPassword};
    BrinCore engine{&clock};
    Bytes keyReply;

    Rig() {
        engine.HandOver(kLogin, kPassword, "127.0.0.1", peer.Port());
        engine.Connect();
        peer.TakeHello(peer.Receive());
        keyReply = peer.KeyReply(kLogin);  // the same reply fits every handshake of this engine
    }
    bool DeliverKeyReply() {
        peer.Send(keyReply);
        return engine.Socket().WaitReadable(1000) == 1;
    }
    void Drain() {
        while (!peer.Quiet(0)) peer.Receive(0);
    }
};

void BM_StepPollSentNothingWaiting(benchmark::State& state) {
    Rig rig;
    if (!rig.DeliverKeyReply() || rig.engine.Step() != NoEvent || rig.engine.Step() != NoEvent ||
        rig.engine.State() != PollSent) {
        state.SkipWithError("could not reach PollSent");
        return;
    }
    for (auto _ : state) benchmark::DoNotOptimize(rig.engine.Step());
    if (rig.engine.State() != PollSent) state.SkipWithError("left PollSent");
}

void BM_FloorReadinessCheck(benchmark::State& state) {
    const int fd = ::socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa);
    for (auto _ : state) {
        pollfd p{fd, POLLIN, 0};
        benchmark::DoNotOptimize(::poll(&p, 1, 0));
    }
    ::close(fd);
}

void BM_StepKeyReply(benchmark::State& state) {
    Rig rig;
    for (auto _ : state) {
        state.PauseTiming();
        rig.engine.Abandon();  // back to HelloSent, as a lost session shakes hands again
        rig.engine.Connect();
        rig.Drain();
        const bool ready = rig.DeliverKeyReply();
        state.ResumeTiming();
        const PollResult r = rig.engine.Step();  // decrypt, agree, fold, check echo, send CONFIRM
        if (!ready || r != NoEvent || rig.engine.State() != PollDue) {
            state.SkipWithError("KEY_REPLY not accepted");
            break;
        }
    }
}

void BM_FloorModExp(benchmark::State& state) {
    BareModExp modExp;
    for (auto _ : state) modExp.Run();
}

// A full payload of counter records for counters the snapshot already holds (the
// steady state of a session: every reply reports the same counters again).
Bytes FullCounterPayload() {
    wire::PayloadBuilder b;
    for (uint64_t id = 1; b.AddCounterValue(id | id << 32, static_cast<int64_t>(id) * 1000); ++id) {
    }
    return Bytes(b.Data(), b.Data() + b.Size());
}

void BM_ApplyFullPayload(benchmark::State& state) {
    const Bytes payload = FullCounterPayload();
    AccountSnapshot snapshot;
    const int records = ApplyPayloadRecords(payload.data(), payload.size(), snapshot);
    for (auto _ : state)
        benchmark::DoNotOptimize(ApplyPayloadRecords(payload.data(), payload.size(), snapshot));
    state.counters["records"] = records;
    state.counters["bytes"] = static_cast<double>(payload.size());
}

void BM_ApplyFullPayloadFirstReply(benchmark::State& state) {
    const Bytes payload = FullCounterPayload();
    for (auto _ : state) {
        AccountSnapshot snapshot;  // every counter is new: 111 appends
        benchmark::DoNotOptimize(ApplyPayloadRecords(payload.data(), payload.size(), snapshot));
    }
}

double Minimum(const std::vector<double>& v) {
    return *std::min_element(v.begin(), v.end());
}

#define CORE_BENCH(fn)                 \
    BENCHMARK(fn)                      \
        ->Unit(benchmark::kNanosecond) \
        ->Repetitions(5)               \
        ->ReportAggregatesOnly(true)   \
        ->ComputeStatistics("min", Minimum)

CORE_BENCH(BM_StepPollSentNothingWaiting);
CORE_BENCH(BM_FloorReadinessCheck);
CORE_BENCH(BM_StepKeyReply);
CORE_BENCH(BM_FloorModExp);
CORE_BENCH(BM_ApplyFullPayload);
CORE_BENCH(BM_ApplyFullPayloadFirstReply);

// Keeps the medians of every benchmark for the ratios printed at the end. The ratios use
// the thread's CPU time (system calls included), which other work on a shared machine
// disturbs far less than the wall clock; the wall-clock ratio is printed beside it.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    struct Times {
        double cpu = 0, real = 0;  // ns
    };
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            if (run.error_occurred || run.aggregate_name != "median") continue;
            const double toNs = 1e9 / benchmark::GetTimeUnitMultiplier(run.time_unit);
            medians[run.run_name.function_name] = {run.GetAdjustedCPUTime() * toNs,
                                                   run.GetAdjustedRealTime() * toNs};
        }
    }
    std::map<std::string, Times> medians;
};

void PrintRatio(RatioReporter& r, const char* label, const char* what, const char* floor,
                double target) {
    if (!r.medians.count(what) || !r.medians.count(floor)) {
        std::printf("%s: not measured\n", label);
        return;
    }
    const RatioReporter::Times a = r.medians[what], b = r.medians[floor];
    const double ratio = a.cpu / b.cpu;
    std::printf("%s: %.0f ns / %.0f ns = %.2fx (wall clock %.2fx), target <= %.1fx: %s\n", label,
                a.cpu, b.cpu, ratio, a.real / b.real, target, ratio <= target ? "met" : "MISSED");
}

}  // namespace

int main(int argc, char** argv) {
    // Repetitions of the benchmark and its floor take turns, so a burst of other work
    // on the machine falls on both alike; a flag given on the command line wins.
    std::vector<char*> args(argv, argv + argc);
    char interleave[] = "--benchmark_enable_random_interleaving=true";
    args.insert(args.begin() + 1, interleave);
    int count = static_cast<int>(args.size());
    benchmark::Initialize(&count, args.data());
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("\nmedians of 5 repetitions, thread CPU time\n");
    PrintRatio(reporter, "(a) Step in PollSent, nothing waiting vs bare poll()",
               "BM_StepPollSentNothingWaiting", "BM_FloorReadinessCheck", 1.3);
    PrintRatio(reporter, "(b) Step with a KEY_REPLY vs bare 448-bit modexp", "BM_StepKeyReply",
               "BM_FloorModExp", 1.2);
    if (reporter.medians.count("BM_ApplyFullPayload")) {
        const RatioReporter::Times t = reporter.medians["BM_ApplyFullPayload"];
        std::printf(
            "(c) ApplyPayloadRecords, full 2016-byte payload of counter records: %.2f us "
            "(wall clock %.2f us), target < 5 us: %s\n",
            t.cpu / 1000, t.real / 1000, t.cpu < 5000 ? "met" : "MISSED");
    }
    benchmark::Shutdown();
    return 0;
}

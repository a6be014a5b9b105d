// Planning a 24-hour window for a 1,000-point route over the shipped data. Target: < 50 ms.
#include "Planner.h"
#include "ScheduleFiles.h"

#include <benchmark/benchmark.h>

using namespace orvane;

namespace {

const ScheduleFiles &shippedData()
{
    static ScheduleFiles data = [] {
        ScheduleFiles d;
        QString error;
        if (!d.load(QStringLiteral(ORVANE_BINARY_DIR "/data"), &error))
            qFatal("%s", qPrintable(error));
        return d;
    }();
    return data;
}

// A passage from the Channel to the Caribbean: 1,000 points along a straight line in minutes.
PlanRequest passage()
{
    PlanRequest r;
    const Position from{-300, -3000}, to{-3900, -1080}; // 5W 50N to 65W 18N
    for (int i = 0; i < 1000; ++i) {
        const double t = i / 999.0;
        r.route << Position{from.lonMinutes + t * (to.lonMinutes - from.lonMinutes),
                            from.latMinutes + t * (to.latMinutes - from.latMinutes)};
    }
    r.from = QDateTime(QDate(2026, 12, 15), QTime(6, 0), Qt::UTC);
    r.hours = 24;
    return r;
}

void planRoute(benchmark::State &state)
{
    const ScheduleFiles &data = shippedData();
    const PlanRequest request = passage();
    int covering = 0;
    for (auto _ : state) {
        const Plan plan = makePlan(data.schedule, request);
        covering = int(plan.covering.size());
        benchmark::DoNotOptimize(covering);
    }
    state.counters["broadcasts"] = covering;
    state.counters["entries"] = data.entries.Count();
}
BENCHMARK(planRoute)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();

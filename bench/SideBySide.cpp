#include "SideBySide.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <stdexcept>

namespace tessagrab::bench {

namespace {

using Clock = std::chrono::steady_clock;

struct Spread {
    double min, median, max;
};

Spread spreadOf(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    const double median = n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
    return {values.front(), median, values.back()};
}

} // namespace

void SideBySide::add(std::string name, std::function<void()> once)
{
    rows_.push_back({std::move(name), [once = std::move(once)](int times) {
                         const auto start = Clock::now();
                         for (int i = 0; i < times; ++i)
                             once();
                         return std::chrono::duration<double>(Clock::now() - start).count();
                     }});
}

void SideBySide::addTimed(std::string name, Sampler sample, int times)
{
    rows_.push_back({std::move(name), std::move(sample), times});
}

void SideBySide::addRatio(std::string label, std::string path, std::string floor, double target)
{
    ratios_.push_back({std::move(label), std::move(path), std::move(floor), target});
}

const SideBySide::Row& SideBySide::row(const std::string& name) const
{
    for (const Row& row : rows_)
        if (row.name == name)
            return row;
    throw std::logic_error("no row " + name);
}

void SideBySide::run(int rounds, double sampleSeconds)
{
    for (Row& row : rows_) {
        if (row.times > 0) {
            row.sample(row.times);
            continue;
        }
        // Double the count until a sample is long enough.
        int times = 1;
        for (double seconds = row.sample(times); seconds < sampleSeconds && times < (1 << 20);
             seconds = row.sample(times))
            times = seconds > 0 ? std::max(times * 2, static_cast<int>(times * sampleSeconds / seconds))
                                : times * 2;
        row.times = times;
    }
    // Each round starts one row further on, so that no row always comes
    // right after the same one (after one that sleeps, say, and leaves the
    // caches and the CPU's clock cold).
    for (int round = 0; round < rounds; ++round)
        for (std::size_t i = 0; i < rows_.size(); ++i) {
            Row& row = rows_[(i + static_cast<std::size_t>(round)) % rows_.size()];
            row.milliseconds.push_back(row.sample(row.times) * 1000 / row.times);
        }
    print();
}

void SideBySide::print() const
{
    std::size_t width = 0;
    for (const Row& row : rows_)
        width = std::max(width, row.name.size());
    std::printf("%-*s %10s %10s %10s %8s\n", static_cast<int>(width), "ms per operation", "min", "median", "max",
                "ops");
    for (const Row& row : rows_) {
        const Spread s = spreadOf(row.milliseconds);
        std::printf("%-*s %10.3f %10.3f %10.3f %8d\n", static_cast<int>(width), row.name.c_str(), s.min, s.median,
                    s.max, row.times);
    }
    std::printf("\nratios, per round: median [min .. max]\n");
    for (const Ratio& ratio : ratios_) {
        const Row& path = row(ratio.path);
        const Row& floor = row(ratio.floor);
        std::vector<double> perRound;
        for (std::size_t i = 0; i < path.milliseconds.size(); ++i)
            perRound.push_back(path.milliseconds[i] / floor.milliseconds[i]);
        const Spread s = spreadOf(perRound);
        std::printf("  %-60s %6.2fx [%.2f .. %.2f]", ratio.label.c_str(), s.median, s.min, s.max);
        if (ratio.target > 0)
            std::printf("  target <= %.2fx: %s", ratio.target, s.median <= ratio.target ? "met" : "MISSED");
        std::printf("\n");
    }
}

} // namespace tessagrab::bench

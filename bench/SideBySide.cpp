/*
 * Times groups of operations in interleaved rounds and prints their spread and the ratios between
 * them. Rows and ratios are registered first; run() then settles how many operations a sample of
 * each group holds, takes one sample per group and round, and prints. Every kind of row is reduced
 * to one callable that takes a count and returns seconds per row, so the measuring loop treats
 * them alike. Ratios refer to rows by name and are resolved only when printing.
 */
#include "SideBySide.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <stdexcept>
#include <thread>

namespace tessagrab::bench {

namespace {

using Clock = std::chrono::steady_clock;

struct Spread {
    double min, median, max;
};

// Takes a copy, so sorting leaves the caller's samples in round order, which print() needs to pair
// rows by index. The values must not be empty. An even count averages the middle two: 1, 2, 3, 10
// gives 2.5.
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
    // The clock is read once around the whole loop, so its cost is spread over all operations. The
    // final 0 leaves the count to the warm-up in run().
    addTimed(std::move(name), [once = std::move(once)](int times) {
        const auto start = Clock::now();
        for (int i = 0; i < times; ++i)
            once();
        return std::chrono::duration<double>(Clock::now() - start).count();
    }, 0);
}

void SideBySide::addTimed(std::string name, Sampler sample, int times)
{
    groups_.push_back({{Row{std::move(name), {}}},
                       [sample = std::move(sample)](int times) { return std::vector<double>{sample(times)}; },
                       times});
}

void SideBySide::addTakingTurns(std::vector<std::pair<std::string, Operation>> rows,
                                std::chrono::microseconds restBefore)
{
    Group group;
    std::vector<Operation> operations;
    for (auto& [name, operation] : rows) {
        group.rows.push_back({std::move(name), {}});
        operations.push_back(std::move(operation));
    }
    group.sample = [operations = std::move(operations), restBefore](int times) {
        std::vector<double> seconds(operations.size());
        // Turns are the outer loop, so two rows run as A0 B0 A1 B1, and each row's time is summed
        // separately.
        for (int turn = 0; turn < times; ++turn)
            for (std::size_t i = 0; i < operations.size(); ++i) {
                if (restBefore.count() > 0)
                    std::this_thread::sleep_for(restBefore);
                const auto start = Clock::now();
                operations[i](turn);
                seconds[i] += std::chrono::duration<double>(Clock::now() - start).count();
            }
        return seconds;
    };
    groups_.push_back(std::move(group));
}

void SideBySide::addRatio(std::string label, std::string path, std::string floor, double target)
{
    ratios_.push_back({std::move(label), std::move(path), std::move(floor), target});
}

void SideBySide::addRatioAtLeast(std::string label, std::string path, std::string floor, double target)
{
    ratios_.push_back({std::move(label), std::move(path), std::move(floor), target, true});
}

// The first row of that name wins. An unknown name throws only from print(), after all rounds have
// run.
const SideBySide::Row& SideBySide::row(const std::string& name) const
{
    for (const Group& group : groups_)
        for (const Row& row : group.rows)
            if (row.name == name)
                return row;
    throw std::logic_error("no row " + name);
}

void SideBySide::run(int rounds, double sampleSeconds)
{
    const auto total = [](const std::vector<double>& seconds) {
        double sum = 0;
        for (const double s : seconds)
            sum += s;
        return sum;
    };
    for (Group& group : groups_) {
        // A count fixed at registration is kept; the group is sampled once, with the result
        // discarded, as its warm-up.
        if (group.times > 0) {
            group.sample(group.times);
            continue;
        }
        // A first sample pays for first use (new segments, cold caches) and
        // would make the count too small: it only warms up.
        group.sample(1);
        // Double the count until a sample is long enough.
        int times = 1;
        // Grows at least twofold, or straight to the estimate: one operation of 1 ms with a 50 ms
        // goal jumps to 50. For rows taking turns the goal applies to their sum, without the
        // rests.
        for (double seconds = total(group.sample(times)); seconds < sampleSeconds && times < (1 << 20);
             seconds = total(group.sample(times)))
            times = seconds > 0 ? std::max(times * 2, static_cast<int>(times * sampleSeconds / seconds))
                                : times * 2;
        group.times = times;
    }
    // Each round starts one group further on, so that no group always comes
    // right after the same one (after one that sleeps, say, and leaves the
    // caches and the CPU's clock cold).
    for (int round = 0; round < rounds; ++round)
        for (std::size_t i = 0; i < groups_.size(); ++i) {
            Group& group = groups_[(i + static_cast<std::size_t>(round)) % groups_.size()];
            const std::vector<double> seconds = group.sample(group.times);
            // Each row gains one entry per round, so equal indexes in two rows mean the same
            // round.
            for (std::size_t r = 0; r < group.rows.size(); ++r)
                group.rows[r].milliseconds.push_back(seconds[r] * 1000 / group.times);
        }
    print();
}

void SideBySide::print() const
{
    std::size_t width = 0;
    for (const Group& group : groups_)
        for (const Row& row : group.rows)
            width = std::max(width, row.name.size());
    std::printf("%-*s %10s %10s %10s %8s\n", static_cast<int>(width), "ms per operation", "min", "median", "max",
                "ops");
    for (const Group& group : groups_)
        for (const Row& row : group.rows) {
            const Spread s = spreadOf(row.milliseconds);
            std::printf("%-*s %10.3f %10.3f %10.3f %8d%s\n", static_cast<int>(width), row.name.c_str(), s.min,
                        s.median, s.max, group.times, group.rows.size() > 1 ? "  (taking turns)" : "");
        }
    std::printf("\nratios, per round: median [min .. max]\n");
    for (const Ratio& ratio : ratios_) {
        const Row& path = row(ratio.path);
        const Row& floor = row(ratio.floor);
        std::vector<double> perRound;
        for (std::size_t i = 0; i < path.milliseconds.size(); ++i)
            perRound.push_back(path.milliseconds[i] / floor.milliseconds[i]);
        // The median of the quotients, not the quotient of the medians: 2, 4, 9 over 1, 4, 3 gives
        // 2, 1, 3 and so 2, not 4/3.
        const Spread s = spreadOf(perRound);
        std::printf("  %-60s %6.2fx [%.2f .. %.2f]", ratio.label.c_str(), s.median, s.min, s.max);
        if (ratio.target > 0) {
            // Compares the unrounded median, so 1.504 against a target of at most 1.5 prints as
            // 1.50x and MISSED.
            const bool met = ratio.atLeast ? s.median >= ratio.target : s.median <= ratio.target;
            std::printf("  target %s %.2fx: %s", ratio.atLeast ? ">=" : "<=", ratio.target, met ? "met" : "MISSED");
        }
        std::printf("\n");
    }
}

} // namespace tessagrab::bench

#pragma once

#include <chrono>
#include <functional>
#include <string>
#include <vector>

namespace tessagrab::bench {

// Rows timed side by side: every round takes one sample of each row in turn
// (starting one row further on each round),
// so that a change in the machine's load falls on all rows alike, and a
// ratio is taken between the samples of one round. Prints each row's
// minimum, median and maximum over the rounds, so that the noise shows.
class SideBySide {
public:
    // Runs `times` operations and returns the seconds they took. Given the
    // number of operations a sample should have, found in a warm-up round.
    using Sampler = std::function<double(int times)>;

    // A row whose one operation is `once`.
    void add(std::string name, std::function<void()> once);
    // A row that times itself: for operations whose setup must stay outside
    // the time (a new component before its first capture, say).
    void addTimed(std::string name, Sampler sample, int times = 1);
    // Rows whose operations take turns one by one, each timed on its own:
    // the first row's operation, then the second's, and so on, `times`
    // over in one sample. Their ratios then compare operations made under
    // the same placement of this process and its servers on the CPUs,
    // which on a virtual machine changes a small round trip's cost several
    // times over from one moment to the next. Each operation is given the
    // number of its turn within the sample.
    // With `restBefore`, each operation comes after that much rest, which
    // is not timed: for a capture as a user makes one, on a screen that
    // has been still for a moment.
    using Operation = std::function<void(int turn)>;
    void addTakingTurns(std::vector<std::pair<std::string, Operation>> rows,
                        std::chrono::microseconds restBefore = std::chrono::microseconds(0));
    // A ratio of two rows' medians of per-round ratios, printed with its
    // range over the rounds and whether it meets `target` (0: no target).
    void addRatio(std::string label, std::string path, std::string floor, double target = 0);
    // The same with a target the ratio must reach: "at least 3x slower".
    void addRatioAtLeast(std::string label, std::string path, std::string floor, double target);

    // The warm-up round, then `rounds` rounds of every row; then the table.
    // A sample of a row lasts about `sampleSeconds`.
    void run(int rounds, double sampleSeconds);

private:
    struct Row {
        std::string name;
        std::vector<double> milliseconds;  // per operation, one per round
    };
    // Rows sampled together: one row, or rows taking turns.
    struct Group {
        std::vector<Row> rows;
        // Runs `times` operations of each row; the seconds of each row.
        std::function<std::vector<double>(int times)> sample;
        int times = 0;  // 0: found by the warm-up round
    };
    struct Ratio {
        std::string label, path, floor;
        double target;
        bool atLeast = false;
    };
    const Row& row(const std::string& name) const;
    void print() const;

    std::vector<Group> groups_;
    std::vector<Ratio> ratios_;
};

} // namespace tessagrab::bench

/*
 * Fills the table of per-node settings for the traffic simulation. The table starts from
 * initNodeParams; readNodeParams then lays the records of a parameter file over it, or hands over
 * to defaultNodeParams when the file cannot be opened. A scanner cuts the text into words and
 * numbers, while the reader keeps a current node and entry slot that decide where each weight
 * goes. neighborSlot turns node numbers into slot numbers. computeRowSums derives its sums from
 * the weights, so it has to run after the last change to them.
 */
#include "terrakit/analysis/node_params.h"

#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <iterator>

#include "platform/port/numbers.h"

#include "terrakit/core/log.h"

namespace terrakit {
namespace {

constexpr double kDefaultMean = 3000;
constexpr double kDefaultDeviation = 1200;
constexpr double kDefaultWeightRange = 100;
// A word longer than this is read in pieces, as a width-limited scan would.
constexpr size_t kMaxParamWord = 259;

// The records of the file as a sequence of "%s %lf" scans: a word of at most kMaxParamWord
// characters, then a number; a number that cannot be read leaves its text to be the next word.
class ParamScanner {
public:
    explicit ParamScanner(std::string text) : text_(std::move(text)) { }
    bool nextWord(std::string& word)
    {
        skipBlanks();
        if (pos_ >= text_.size())
            return false;
        const size_t start = pos_;
        // A run of 300 characters gives 259 here; the other 41 stay at pos_ for the next scan.
        while (pos_ < text_.size() && pos_ - start < kMaxParamWord && !isBlank(text_[pos_]))
            ++pos_;
        word.assign(text_, start, pos_ - start);
        return true;
    }
    bool nextNumber(double& number)
    {
        skipBlanks();
        if (pos_ >= text_.size())
            return false;
        const char* start = text_.c_str() + pos_;
        char* end = nullptr;
        number = port::cstrtod(start, &end);
        if (end == start)
            return false;
        // pos_ moves past the text only on success. In "gen mean 5" the number after "gen" fails
        // at "mean", which is then read as a word with the number 5.
        pos_ += static_cast<size_t>(end - start);
        return true;
    }

private:
    static bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }
    void skipBlanks()
    {
        while (pos_ < text_.size() && isBlank(text_[pos_]))
            ++pos_;
    }

    std::string text_;
    size_t pos_ = 0;
};

// floor(number) as a node index; -1 for what no int can hold (so no table lookup can use it).
int nodeIndexOfNumber(double number)
{
    const double f = std::floor(number);
    // The negated test also refuses NaN, for which both comparisons are false; casting such a
    // value to int would be undefined. Since floor rounds down, 3.7 gives 3 and -0.5 gives -1.
    if (!(f >= INT_MIN && f <= INT_MAX))
        return -1;
    return static_cast<int>(f);
}

// The word as atoi reads it, held to the int range.
int nodeIndexOfWord(const std::string& word)
{
    // strtol sets errno on overflow but never clears it, so an old ERANGE would otherwise reject a
    // good number. A word that starts with no digits gives 0.
    errno = 0;
    const long value = std::strtol(word.c_str(), nullptr, 10);
    if (errno == ERANGE || value < INT_MIN || value > INT_MAX)
        return -1;
    return static_cast<int>(value);
}

bool inTable(const NodeTable& nodes, int index) { return index >= 0 && static_cast<size_t>(index) < nodes.size(); }

} // namespace

SimNodeParamTable initNodeParams(size_t count)
{
    SimNodeParams initial;
    for (int e = 0; e < kMaxSimSlots; ++e)
        for (int x = 0; x < kMaxSimSlots; ++x)
            initial.weights[e][x] = e == x ? 0.0 : 1.0;
    return SimNodeParamTable(count, initial);
}

void defaultNodeParams(SimNodeParamTable& params, const NodeTable& nodes, SimRandom& random)
{
    // Every off-diagonal cell is drawn whatever the node's degree, 50 * 49 = 2450 numbers per
    // node, so changing the loop bounds shifts all later draws from random. The diagonal keeps the
    // value it had.
    for (size_t i = 0; i < params.size() && i < nodes.size(); ++i) {
        SimNodeParams& p = params[i];
        p.mean = kDefaultMean;
        p.deviation = kDefaultDeviation;
        p.generator = nodes[i]->degree == 1 ? 1 : 0;
        for (int e = 0; e < kMaxSimSlots; ++e)
            for (int x = 0; x < kMaxSimSlots; ++x)
                if (e != x)
                    p.weights[e][x] = random.unit() * kDefaultWeightRange;
    }
}

int neighborSlot(const NodeTable& nodes, int node, int neighbor, int k)
{
    if (!inTable(nodes, node) || !inTable(nodes, neighbor))
        return -1;
    const GraphNode& n = *nodes[static_cast<size_t>(node)];
    const GraphNode* target = nodes[static_cast<size_t>(neighbor)].get();
    // k drops only on a match, because it stands behind the pointer test. With neighbors 7, 4, 7
    // and k = 1, slot 0 uses up the count and slot 2 is returned.
    for (int s = 0; s < n.degree; ++s)
        if (n.neighbors[static_cast<size_t>(s)] == target && k-- == 0)
            return s;
    return -1;
}

void readNodeParams(SimNodeParamTable& params, const NodeTable& nodes, const std::string& fileName, SimRandom& random)
{
    std::ifstream in(fileName, std::ios::binary);
    if (!in) {
        defaultNodeParams(params, nodes, random);
        return;
    }
    ParamScanner scanner{std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>())};
    const size_t count = std::min(params.size(), nodes.size());
    // A "node" record naming no node of the table makes the records up to the next "node" count
    // for nothing.
    int current = 0;
    // Only an "ent" record sets the entry row and clears seen; a "node" record leaves both alone.
    // In the file, "ent" therefore has to follow its "node" and come before the destinations it
    // applies to.
    int entry = 0;
    std::vector<int> seen(count, 0);
    std::string word;
    while (scanner.nextWord(word)) {
        double number = 0;
        // A number that is no finite value would carry NaN into the event times.
        if (!scanner.nextNumber(number) || !std::isfinite(number))
            continue;
        if (word == "node") {
            current = nodeIndexOfNumber(number);
            continue;
        }
        if (current < 0 || static_cast<size_t>(current) >= count)
            continue;
        SimNodeParams& p = params[static_cast<size_t>(current)];
        if (word == "ent") {
            // Numbering of parallel edges starts afresh for each entry row.
            std::fill(seen.begin(), seen.end(), 0);
            const int from = nodeIndexOfNumber(number);
            entry = neighborSlot(nodes, current, from, 0);
            if (entry < 0) {
                entry = 0;
                logPrintf("Entering node not a neighbor: %d, entering from %d\n", current, from);
            }
        } else if (word == "mean") {
            p.mean = number;
        } else if (word == "dev") {
            p.deviation = number;
        } else if (word == "gen") {
            p.generator = number != 0 ? 1 : 0;
        } else {
            const int to = nodeIndexOfWord(word);
            // Repeated destinations stand for parallel edges: after one "ent", the first record
            // for node 7 gets k = 0 and the second k = 1, so they fill two different slots. A
            // number outside seen gets 0 instead of being used as an index.
            const int k = inTable(nodes, to) && static_cast<size_t>(to) < count ? seen[static_cast<size_t>(to)]++ : 0;
            const int x = neighborSlot(nodes, current, to, k);
            if (x < 0)
                logPrintf("Destination node not a neighbor: node %d, destination %s\n", current, word.c_str());
            else if (x < kMaxSimSlots && entry < kMaxSimSlots)
                p.weights[static_cast<size_t>(entry)][static_cast<size_t>(x)] = number;
        }
    }
}

void computeRowSums(SimNodeParamTable& params, const NodeTable& nodes)
{
    for (size_t i = 0; i < params.size() && i < nodes.size(); ++i) {
        SimNodeParams& p = params[i];
        // Sums cover only slots the node really has, since cells beyond its degree also hold
        // weights from the initial fill.
        const int slots = weightedSlots(*nodes[i]);
        for (int e = 0; e < slots; ++e) {
            double sum = 0;
            for (int x = 0; x < slots; ++x)
                sum += p.weights[static_cast<size_t>(e)][static_cast<size_t>(x)];
            p.rowSums[static_cast<size_t>(e)] = sum;
        }
    }
}

std::string nodeParamFileName(const std::string& trailPath)
{
    // "ride.trl" becomes "ride.txt"; a name shorter than three characters becomes just "txt".
    return trailPath.substr(0, trailPath.size() >= 3 ? trailPath.size() - 3 : 0) + "txt";
}

} // namespace terrakit

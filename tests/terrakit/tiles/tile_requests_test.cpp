/*
 * Drives the queue of tile requests through its list operations, the making of new requests, its
 * lock and a run with several threads. The table test writes a queue as a line of tokens, applies
 * one operation and compares the queue, turned back into tokens, with the expected line. Requests
 * are raw pointers that change hands: a linked one belongs to the queue, while one that a lookup
 * or removal has unlinked must be put back or deleted by the caller. Taking a request marks it but
 * leaves it linked.
 */
#include "terrakit/tiles/tile_requests.h"

#include <atomic>
#include <gtest/gtest.h>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "terrakit/tiles/tile_catalog.h"

namespace terrakit {
namespace {

// Requests written as tokens: the tile set's letter (A is the first template set), the column,
// then "@zone", "*" for taken and ":retries" when they differ from a fresh request's.
int32_t tileSetOfLetter(char letter) { return kFirstTemplateTileSet + (letter - 'A'); }

// "A1@10*:14" gives set A, column 1, zone 10, taken, 14 retries left. The parts must come in that
// order, and y can't be written, so it keeps its default. The caller owns the result.
TileRequest* requestFromToken(const std::string& token)
{
    auto* request = new TileRequest;
    request->tileSet = tileSetOfLetter(token[0]);
    size_t at = 1;
    // stoi writes the number of characters it used into at, counted from the substring's start, so
    // the next line adds one for the letter: in "A1@10" it uses 1 and at becomes 2, the index of
    // '@'.
    request->x = static_cast<int32_t>(std::stoi(token.substr(at), &at));
    ++at;
    if (at < token.size() && token[at] == '@') {
        size_t used = 0;
        request->zone = static_cast<uint8_t>(std::stoi(token.substr(at + 1), &used));
        at += used + 1;
    }
    if (at < token.size() && token[at] == '*') {
        request->taken = 1;
        ++at;
    }
    if (at < token.size() && token[at] == ':')
        request->retriesLeft = std::stoi(token.substr(at + 1));
    return request;
}

// The reverse of requestFromToken, leaving out what equals a fresh request, so "A2:15" comes back
// as "A2" when kTileRequestRetries is 15. Null gives "-", which is how an empty-handed take or
// lookup shows in the table.
std::string tokenOfRequest(const TileRequest* request)
{
    if (!request)
        return "-";
    std::string token(1, static_cast<char>('A' + request->tileSet - kFirstTemplateTileSet));
    token += std::to_string(request->x);
    if (request->zone)
        token += "@" + std::to_string(request->zone);
    if (request->taken)
        token += "*";
    if (request->retriesLeft != kTileRequestRetries)
        token += ":" + std::to_string(request->retriesLeft);
    return token;
}

void queueFromText(const std::string& text)
{
    std::istringstream in(text);
    std::vector<TileRequest*> requests;
    for (std::string token; in >> token;)
        requests.push_back(requestFromToken(token));
    // Pushed from last to first, because pushFront puts each request before the earlier ones and
    // the list would otherwise read backwards.
    for (auto it = requests.rbegin(); it != requests.rend(); ++it) {
        // The mark is saved and written back so that the "*" of a token holds whatever pushFront
        // does to the field.
        const uint8_t taken = (*it)->taken;
        pushFront(*it);
        (*it)->taken = taken;
    }
}

std::string queueAsText()
{
    std::string text;
    for (const TileRequest* request = requestQueue; request; request = request->next)
        text += (text.empty() ? "" : " ") + tokenOfRequest(request);
    return text;
}

class TileRequestsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(initTileSetCatalog());
        initRequestQueue();
    }
    void TearDown() override { destroyRequestQueue(); }
};

enum class QueueOp { Lookup, Requeue, Take, TakeOtherSet, Remove, ClearKeepTaken, ClearAll };

struct QueueRow {
    const char* name;
    const char* before;
    QueueOp op;
    // Lookup: the key; Requeue and Remove: a request not in the list, or "#n" for the list's
    // n-th; TakeOtherSet: the letter of the set that failed last.
    const char* argument;
    // Lookup: the state and the request found; Take*: the request taken; Remove: whether it
    // was linked; Clear*: the requests that survive.
    const char* result;
    const char* after;
};

// Requeue puts the request behind the unbroken run of its own set at the head, or first if another
// set leads, and clears its taken mark: A3 into "A1 B1 A2" gives "A1 A3 B1 A2". A take of another
// set picks the first free request whose set differs from the failed one and falls back to the
// first free request.
TEST_F(TileRequestsTest, ListOperations)
{
    // The number before a looked-up request is its RequestState: 1 not queued, 2 unlinked and
    // handed over, 3 left in place as the head or because it is taken, 4 left in place after a
    // failure. Fewer than 15 retries left counts as failed: A2:14 gives 4 and stays, A2:15 and
    // A2:40 give 2 and leave the list.
    const QueueRow rows[] = {
        {"lookup at the head", "A1 A2 B1", QueueOp::Lookup, "A1", "3 A1", "A1 A2 B1"},
        {"lookup at the head after a failure", "A1:14 A2", QueueOp::Lookup, "A1", "4 A1:14", "A1:14 A2"},
        {"lookup deeper, untried, is unlinked", "A1 A2 B1", QueueOp::Lookup, "A2", "2 A2", "A1 B1"},
        {"lookup deeper while taken", "A1 A2* B1", QueueOp::Lookup, "A2", "3 A2*", "A1 A2* B1"},
        {"lookup deeper after a failure", "A1 A2:14", QueueOp::Lookup, "A2", "4 A2:14", "A1 A2:14"},
        {"lookup of a photo with its first retries", "A1 A2:40", QueueOp::Lookup, "A2", "2 A2:40", "A1"},
        {"lookup of a photo down to 15 retries", "A1 A2:15", QueueOp::Lookup, "A2", "2 A2", "A1"},
        {"lookup of a key not queued", "A1 B2", QueueOp::Lookup, "B1", "1 -", "A1 B2"},
        {"lookup tells zones apart", "A1@10 A1@11", QueueOp::Lookup, "A1@11", "2 A1@11", "A1@10"},
        {"requeue after the run of its set", "A1 A2 B1", QueueOp::Requeue, "A3:14", "", "A1 A2 A3:14 B1"},
        {"requeue after a run that fills the list", "A1 A2", QueueOp::Requeue, "A3:14", "", "A1 A2 A3:14"},
        {"requeue before another set", "B1 A1", QueueOp::Requeue, "A3:14", "", "A3:14 B1 A1"},
        {"requeue after only the leading run", "A1 B1 A2", QueueOp::Requeue, "A3:14", "", "A1 A3:14 B1 A2"},
        {"requeue into an empty list", "", QueueOp::Requeue, "A3*:14", "", "A3:14"},
        {"take skips taken requests", "A1* A2 B1", QueueOp::Take, "", "A2*", "A1* A2* B1"},
        {"take with everything taken", "A1* A2*", QueueOp::Take, "", "-", "A1* A2*"},
        {"take from an empty list", "", QueueOp::Take, "", "-", ""},
        {"take of another set skips the failed one", "A1 A2 B1", QueueOp::TakeOtherSet, "A", "B1*", "A1 A2 B1*"},
        {"take of another set falls back to the head", "A1 A2", QueueOp::TakeOtherSet, "A", "A1*", "A1* A2"},
        {"take of another set falls back behind a taken head", "A1* A2", QueueOp::TakeOtherSet, "A", "A2*", "A1* A2*"},
        {"take of another set with the failed one all taken", "A1* A2*", QueueOp::TakeOtherSet, "A", "-", "A1* A2*"},
        {"take of another set when none failed", "A1 B1", QueueOp::TakeOtherSet, "C", "A1*", "A1* B1"},
        {"remove the head", "A1* A2", QueueOp::Remove, "#0", "true", "A2"},
        {"remove deeper", "A1 A2* B1", QueueOp::Remove, "#1", "true", "A1 B1"},
        {"remove drops untaken copies of the key", "A1* B1 A1 A1*", QueueOp::Remove, "#0", "true", "B1 A1*"},
        {"remove after a clear leaves a new request of the key", "A1", QueueOp::Remove, "A1*", "false", "A1"},
        {"clear keeps taken requests alive", "A1 A2* B1", QueueOp::ClearKeepTaken, "", "A2*", ""},
        {"clear of everything", "A1 A2* B1", QueueOp::ClearAll, "", "", ""},
    };
    for (const QueueRow& row : rows) {
        SCOPED_TRACE(row.name);
        initRequestQueue();
        EngineGuard guard(requestQueueLock);
        queueFromText(row.before);
        std::vector<TileRequest*> listed;
        // Taken marks are noted before the operation, because a clear deletes the untaken requests
        // and their fields can't be read afterwards.
        std::vector<bool> wasTaken;
        for (TileRequest* request = requestQueue; request; request = request->next) {
            listed.push_back(request);
            wasTaken.push_back(request->taken != 0);
        }
        const std::string argument = row.argument;
        // A request that is outside the list after the operation and so is this test's to delete.
        TileRequest* detached = nullptr;
        std::string result;
        switch (row.op) {
        case QueueOp::Lookup: {
            std::unique_ptr<TileRequest> key(requestFromToken(argument));
            RequestState state = RequestState::NotQueued;
            TileRequest* found = lookupRequest(key->zone, state, key->tileSet, key->x, key->y);
            result = std::to_string(static_cast<int>(state)) + " " + tokenOfRequest(found);
            if (state == RequestState::Unlinked)
                detached = found;
            break;
        }
        case QueueOp::Requeue: requeueAfterRun(requestFromToken(argument)); break;
        case QueueOp::Take: result = tokenOfRequest(takeRequest()); break;
        case QueueOp::TakeOtherSet: result = tokenOfRequest(takeRequestOfOtherSet(tileSetOfLetter(argument[0]))); break;
        case QueueOp::Remove:
            // "#1" picks the second request listed before the operation; a plain token makes a
            // request that was not linked, for which removeRequest must answer false and which
            // still has to be deleted.
            detached = argument[0] == '#' ? listed[std::stoul(argument.substr(1))] : requestFromToken(argument);
            result = removeRequest(detached) ? "true" : "false";
            break;
        case QueueOp::ClearKeepTaken:
            clearQueue(false);
            for (size_t i = 0; i < listed.size(); ++i) {
                // Only the taken ones may be read: the others are gone.
                if (wasTaken[i]) {
                    result += (result.empty() ? "" : " ") + tokenOfRequest(listed[i]);
                    EXPECT_EQ(listed[i]->next, nullptr);
                    delete listed[i];
                }
            }
            break;
        case QueueOp::ClearAll: clearQueue(true); break;
        }
        EXPECT_EQ(result, row.result);
        EXPECT_EQ(queueAsText(), row.after);
        if (detached) {
            EXPECT_EQ(detached->next, nullptr);
            delete detached;
        }
    }
}

struct CreateRow {
    const char* name;
    int32_t tileSet;
    // UTM position of the tile's south-west corner; the key is it divided by the tile size.
    double easting, northing;
    uint8_t zone;
    bool exportRunning;
    int32_t noDataRetries;
};

TEST_F(TileRequestsTest, CreateRequestKeysTheTileAndSetsItsNoDataRetries)
{
    const CreateRow rows[] = {
        {"UTM tile inside its zone", 3, 499200, 4992000, 10, false, kNoDataRetries},
        {"UTM tile inside its zone while exporting", 3, 499200, 4992000, 10, true, kNoDataRetriesWhileExporting},
        {"UTM tile south of the equator", 3, 499200, -3200000, 33, false, kNoDataRetries},
        {"UTM tile whose corner lies in the next zone west", 3, 0, 4992000, 10, false, 0},
        {"elevation tile laid out in degrees", 64, 0, 0, 0, false, 0},
        {"template tile", templateTileSetId(0, 12), 0, 0, 0, false, 1},
        {"Landsat tile", 18, 0, 0, 0, false, 0},
        {"relief tile", 40, 0, 0, 0, false, 0},
        {"custom WMS tile", kFirstCustomWmsTileSet, 0, 0, 0, false, 0},
        {"id outside the catalogue", -1, 0, 0, 10, false, 0},
    };
    for (const CreateRow& row : rows) {
        SCOPED_TRACE(row.name);
        initRequestQueue();
        // The id is tested before it indexes the catalogue, which keeps the -1 row from reading
        // outside it, and a set without a size in metres divides by 1 instead of 0.
        const int32_t tileMetres = isTileSetId(row.tileSet) && tileSetCatalog[row.tileSet].tileMetres > 0
            ? tileSetCatalog[row.tileSet].tileMetres
            : 1;
        const auto x = static_cast<int32_t>(row.easting / tileMetres);
        const auto y = static_cast<int32_t>(row.northing / tileMetres);
        EngineGuard guard(requestQueueLock);
        // With one request already queued the test can see that the new one goes in front and A1
        // stays linked behind it.
        queueFromText("A1");
        ASSERT_TRUE(createRequest(x, y, row.zone, row.tileSet, true, row.exportRunning));
        const TileRequest* head = requestQueue;
        ASSERT_NE(head, nullptr);
        EXPECT_EQ(head->x, x);
        EXPECT_EQ(head->y, y);
        EXPECT_EQ(head->zone, row.zone);
        EXPECT_EQ(head->tileSet, row.tileSet);
        EXPECT_EQ(head->isBatch, 1);
        EXPECT_EQ(head->taken, 0);
        EXPECT_EQ(head->isPhoto, 0);
        EXPECT_EQ(head->retriesLeft, kTileRequestRetries);
        EXPECT_EQ(head->noDataRetries, row.noDataRetries);
        ASSERT_NE(head->next, nullptr);
        EXPECT_EQ(tokenOfRequest(head->next), "A1");
    }
}

TEST_F(TileRequestsTest, TheLockCountsAsAnEngineLock)
{
    const int before = engineLocksHeldByThisThread();
    lockRequestQueue();
    EXPECT_EQ(engineLocksHeldByThisThread(), before + 1);
    unlockRequestQueue();
    EXPECT_EQ(engineLocksHeldByThisThread(), before);
}

// Producers add keys and bring untried ones back to the head as the tile pass does; workers take
// them as the download threads do, failing each key a fixed number of times before it is done.
// Every key must be done exactly once, after exactly its failures.
TEST_F(TileRequestsTest, ConcurrentAddAndTakeLoseAndDuplicateNothing)
{
    constexpr int kProducers = 2;
    constexpr int kWorkers = 4;
    constexpr int kKeysPerProducer = 400;
    constexpr int kKeys = kProducers * kKeysPerProducer;
    const int32_t tileSets[kProducers] = {tileSetOfLetter('A'), tileSetOfLetter('B')};
    // Columns need 0, 1 or 2 failures in turn, so column 5 is attempted 3 times.
    auto failuresOf = [](int32_t x) { return x % 3; };

    std::vector<std::atomic<int>> attempts(kKeys);
    std::vector<std::atomic<int>> completions(kKeys);
    std::atomic<int> producersDone{0};
    std::atomic<int> faults{0};

    std::vector<std::thread> threads;
    for (int p = 0; p < kProducers; ++p) {
        threads.emplace_back([&, p] {
            for (int32_t x = 0; x < kKeysPerProducer; ++x) {
                // One hold of the lock covers both lookups, the push and the creation: an unlinked
                // request is in no list until pushFront, and a worker looking in between would
                // miss it.
                EngineGuard guard(requestQueueLock);
                RequestState state = RequestState::NotQueued;
                // Looks back at an earlier column, for example 3 when x is 7. It may be done,
                // taken or failed by now; an unlinked one is handed over and would be lost if not
                // pushed back.
                TileRequest* earlier = lookupRequest(0, state, tileSets[p], x / 2, p);
                if (state == RequestState::Unlinked)
                    pushFront(earlier);
                lookupRequest(0, state, tileSets[p], x, p);
                if (state != RequestState::NotQueued)
                    ++faults;
                createRequest(x, p, 0, tileSets[p], false, false);
            }
            ++producersDone;
        });
    }
    for (int w = 0; w < kWorkers; ++w) {
        threads.emplace_back([&, w] {
            for (;;) {
                TileRequest* request = w % 2 ? takeRequestOfOtherSet(tileSets[0]) : takeRequest();
                if (!request) {
                    bool finished = false;
                    {
                        EngineGuard guard(requestQueueLock);
                        // An empty queue proves the end just after both producers are done.
                        // Requests in another worker's hands are still linked, so the queue isn't
                        // empty while one of them may yet be requeued.
                        finished = producersDone == kProducers && !requestQueue;
                    }
                    if (finished)
                        return;
                    std::this_thread::yield();
                    continue;
                }
                // y is the producer's number, so column 7 of producer 1 is key 1 * 400 + 7 = 407.
                const int key = request->y * kKeysPerProducer + request->x;
                const int attempt = ++attempts[key];
                // Removal and requeue share one hold of the lock. Released in between, a request
                // due for another attempt would be in no list, and an idle worker could see an
                // empty queue and leave.
                EngineGuard guard(requestQueueLock);
                if (!removeRequest(request))
                    ++faults;
                if (attempt <= failuresOf(request->x)) {
                    // One retry fewer marks the request as tried, so a producer's lookup finds it
                    // but leaves it linked.
                    --request->retriesLeft;
                    requeueAfterRun(request);
                } else {
                    ++completions[key];
                    delete request;
                }
            }
        });
    }
    for (std::thread& thread : threads)
        thread.join();

    EXPECT_EQ(faults, 0);
    EXPECT_EQ(requestQueue, nullptr);
    for (int key = 0; key < kKeys; ++key) {
        // Undoes the key: 407 % 400 = 7, which needs 7 % 3 = 1 failure and so 2 attempts.
        const int32_t x = key % kKeysPerProducer;
        ASSERT_EQ(completions[key], 1) << "key " << key;
        ASSERT_EQ(attempts[key], failuresOf(x) + 1) << "key " << key;
    }
}

} // namespace
} // namespace terrakit

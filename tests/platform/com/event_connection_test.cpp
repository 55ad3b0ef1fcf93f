/*
 * Checks how an event connection delivers calls to its sinks: which thread may fire, who holds
 * references, and what a sink that leaves or throws does to the rest. Each test first makes its
 * own thread the UI thread, then advises sinks, fires, and reads what the sinks recorded.
 */
#include "platform/com/event_connection.h"

#include <gtest/gtest.h>
#include <stdexcept>
#include <thread>

using namespace com;

namespace {

// Lives on the test's stack, so release only counts and deletes nothing. refs starts at 1 for the
// test's own hold: 2 means the connection holds the sink too, and 1 that it has let go.
class CountingSink : public IDispatch {
public:
    HRESULT queryInterface(const GUID&, void**) override { return E_NOINTERFACE; }
    uint32_t addRef() override { return ++refs; }
    uint32_t release() override { return --refs; }
    HRESULT getIDsOfNames(const char*, DISPID*) override { return E_NOTIMPL; }
    HRESULT invoke(DISPID id, Variant* args, unsigned count, Variant*, ExcepInfo*, unsigned*) override
    {
        // Recorded before onCall runs, so a call whose handler throws or unadvises still counts.
        ++calls;
        lastId = id;
        lastCount = count;
        // Some tests fire with null args and a count of 0, so the first argument is read only when
        // there is one. Its kind isn't checked; the test must pass an I4.
        if (count)
            lastFirst = args[0].i4;
        if (onCall)
            onCall();
        return S_OK;
    }
    uint32_t refs = 1;
    int calls = 0;
    DISPID lastId = 0;
    unsigned lastCount = 0;
    int32_t lastFirst = 0;
    std::function<void()> onCall;
};

TEST(EventConnection, SinksAreCalledOnTheUiThreadOnly)
{
    win::SetUiThread();
    EventConnection connection;
    CountingSink sink;
    uint32_t cookie = 0;
    ASSERT_EQ(connection.advise(&sink, &cookie), S_OK);
    EXPECT_EQ(sink.refs, 2u);
    Variant args[1] = {Variant::fromI4(42)};
    EXPECT_EQ(connection.fire(5, args, 1), S_OK);
    EXPECT_EQ(sink.calls, 1);
    EXPECT_EQ(sink.lastId, 5);
    EXPECT_EQ(sink.lastFirst, 42);
    HRESULT fromWorker = S_OK;
    // Joining at once makes fromWorker ready to read and keeps the references to locals valid. The
    // refused call must not reach the sink, so calls stays 1.
    std::thread([&] { fromWorker = connection.fire(5, args, 1); }).join();
    EXPECT_EQ(fromWorker, RPC_E_WRONG_THREAD);
    EXPECT_EQ(sink.calls, 1);
    EXPECT_EQ(connection.unadvise(cookie), S_OK);
    EXPECT_EQ(sink.refs, 1u);
    EXPECT_EQ(connection.unadvise(cookie), E_INVALIDARG);
}

TEST(EventConnection, ASinkMayUnadviseFromItsHandler)
{
    win::SetUiThread();
    EventConnection connection;
    CountingSink first, second;
    uint32_t firstCookie = 0, secondCookie = 0;
    connection.advise(&first, &firstCookie);
    connection.advise(&second, &secondCookie);
    // The sink removes itself while fire is still running. The second sink must not be skipped in
    // that round, so two fires give 1 and 2 calls.
    first.onCall = [&] { connection.unadvise(firstCookie); };
    connection.fire(1, nullptr, 0);
    connection.fire(1, nullptr, 0);
    EXPECT_EQ(first.calls, 1);
    EXPECT_EQ(second.calls, 2);
    EXPECT_EQ(first.refs, 1u);
    connection.clear();
    EXPECT_EQ(second.refs, 1u);
    EXPECT_EQ(connection.sinkCount(), 0u);
}

TEST(EventConnection, AThrowingSinkDoesNotStopTheOthers)
{
    win::SetUiThread();
    EventConnection connection;
    CountingSink throwing, quiet;
    throwing.onCall = [] { throw std::runtime_error("host handler failed"); };
    uint32_t a = 0, b = 0;
    connection.advise(&throwing, &a);
    connection.advise(&quiet, &b);
    EXPECT_EQ(connection.fire(1, nullptr, 0), DISP_E_EXCEPTION);
    EXPECT_EQ(quiet.calls, 1);
    EXPECT_EQ(throwing.refs, 2u); // the hold taken for the call was given back
    connection.clear();
}

} // namespace

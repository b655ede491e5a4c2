/*
 * Tests the framed message format: Wire::TWriter builds a frame of a 4-byte length followed by a
 * payload that opens with an operation byte, Wire::TReader reads values back out of a payload and
 * raises EWireError on anything it cannot read, and TFrameReader takes whole payloads off a socket
 * however the stream was cut. Round trips go writer, then Payload, then reader.
 */
#include "ComSocket.h"
#include "Wire.h"

#include <gtest/gtest.h>

#include <cmath>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace {

// Checks that the length prefix counts the payload bytes only, then returns the payload without
// it.
std::vector<uint8_t> Payload(Wire::TWriter& w)
{
    const auto& f = w.Frame();
    uint32_t n;
    // memcpy reads the prefix without assuming the frame's bytes are aligned.
    std::memcpy(&n, f.data(), 4);
    EXPECT_EQ(n, f.size() - 4);
    return {f.begin() + 4, f.end()};
}

// 8-bit text goes straight into the frame as the same text AnsiToWide gives, in pieces whose
// ends never split a character, and cut at the bound but never inside a surrogate pair.
TEST(Wire, TextFromAnsiIsTheWideTextCutAtTheBound)
{
    auto repeated = [](const std::string& unit, size_t times) {
        std::string text;
        for (size_t i = 0; i < times; ++i) text += unit;
        return text;
    };
    // Bound and Units are in UTF-16 units. Worked: "a" plus 40000 emoji is 80001 units, pairs at
    // units 1-2, 3-4 and so on; a bound of 70000 would end on unit 69999, a high surrogate, so
    // that pair is dropped and 69999 arrive, while 70001 ends on a low surrogate and keeps it.
    struct Case {
        const char* Name;
        std::string Text;
        uint32_t Bound;
        size_t Units;   // what arrives
    } cases[] = {
        {"empty", "", 10, 0},
        {"ASCII under the bound", "plain text", 100, 10},
        {"ASCII over the bound", repeated("x", 200000), 150001, 150001},
        {"two-byte characters across pieces", "a" + repeated("\xC3\xA9", 70000), 1u << 20, 70001},
        {"mixed across pieces", repeated("ab\xE2\x82\xAC", 40000), 1u << 20, 120000},
        {"a pair that the bound would split", "a" + repeated("\xF0\x9F\x98\x80", 40000), 70000, 69999},
        {"a pair that ends at the bound", "a" + repeated("\xF0\x9F\x98\x80", 40000), 70001, 70001},
        {"invalid bytes", "a\xFF\xC3" "b", 100, 4},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        Wire::TWriter w(Wire::OpCall);
        w.BstrFromAnsi(c.Text.data(), c.Text.size(), c.Bound);
        std::vector<uint8_t> payload = Payload(w);
        // The first byte is the operation code; the text follows as one variant.
        Wire::TReader r(payload.data() + 1, payload.size() - 1);
        TVariant v;
        r.Variant(v);
        EXPECT_TRUE(r.AtEnd());
        ASSERT_EQ(v.vt, VT_BSTR);
        // Expected is AnsiToWide's result cut to Units: "ab€" repeated 40000 times is 120000
        // units, under the bound, and the invalid-bytes case gives 4 units, one for each invalid
        // byte.
        EXPECT_EQ(BSTRToWide(v.bstrVal), AnsiToWide(c.Text).substr(0, c.Units));
    }
}

TEST(Wire, VariantsTravelUnchanged)
{
    std::vector<TVariant> values;
    values.push_back(TVariant());
    values.push_back(TVariant::I4(-2147483647 - 1));
    values.push_back(TVariant::R8(-0.0));
    values.push_back(TVariant::R8(45123.999988426));
    values.push_back(TVariant::Str(u""));
    values.push_back(TVariant::Str(u"Ünïcode \U0001F600"));
    TVariant nullText;
    nullText.vt = VT_BSTR;
    nullText.bstrVal = nullptr;
    // A null BSTR must come back null, not as the empty text two entries earlier.
    values.push_back(nullText);
    TVariant flag;
    flag.vt = VT_BOOL;
    flag.boolVal = VARIANT_TRUE;
    values.push_back(flag);

    Wire::TWriter w(Wire::OpCall);
    for (const auto& v : values) w.Variant(v);
    auto payload = Payload(w);
    Wire::TReader r(payload.data(), payload.size());
    EXPECT_EQ(r.U8(), Wire::OpCall);
    for (const auto& expected : values) {
        TVariant got;
        r.Variant(got);
        ASSERT_EQ(got.vt, expected.vt);
        if (got.vt == VT_BSTR) {
            EXPECT_EQ(got.bstrVal == nullptr, expected.bstrVal == nullptr);
            EXPECT_EQ(BSTRToWide(got.bstrVal), BSTRToWide(expected.bstrVal));
        } else {
            // llVal compares all eight bytes, so -0.0 must keep its sign bit, which a double
            // comparison would not notice.
            EXPECT_EQ(got.llVal, expected.llVal);
        }
    }
    EXPECT_TRUE(r.AtEnd());
}

TEST(Wire, ReadsPastTheEndOrOfUnknownTypesRaise)
{
    // The length announces 10 while only two bytes follow.
    const uint8_t textTooLong[] = {10, 0, 0, 0, 'a', 0};
    const uint8_t unknownType[] = {0x24, 0x00};
    // Seven bytes, short of a GUID's 16.
    const uint8_t halfGuid[] = {1, 2, 3, 4, 5, 6, 7};
    Wire::TReader a(textTooLong, sizeof textTooLong);
    EXPECT_THROW(a.Text(), EWireError);
    Wire::TReader b(unknownType, sizeof unknownType);
    TVariant v;
    EXPECT_THROW(b.Variant(v), EWireError);
    Wire::TReader c(halfGuid, sizeof halfGuid);
    EXPECT_THROW(c.Guid(), EWireError);

    TVariant object;
    object.vt = VT_UNKNOWN;
    object.punkVal = nullptr;
    Wire::TWriter w(Wire::OpCall);
    // Object variants cannot be written.
    EXPECT_THROW(w.Variant(object), EWireError);
}

TEST(Wire, AFrameOverTheBoundIsNotWritten)
{
    Wire::TWriter w(Wire::OpCall);
    WideString big(Wire::MaxFrame / 2, u'x');
    w.Text(big);
    // Text itself did not raise: the bound is checked when the frame is taken.
    EXPECT_THROW(w.Frame(), EWireError);
}

// Frames read from a stream however it was cut: several in one piece, one in several pieces.
TEST(Wire, AFrameReaderTakesFramesAsTheyWereSent)
{
    int fds[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
    TSocket ours(fds[0]), theirs(fds[1]);
    auto frame = [](uint32_t value) {
        Wire::TWriter w(Wire::OpReply);
        w.U32(value);
        return w.Frame();
    };
    std::vector<uint8_t> both = frame(1);
    std::vector<uint8_t> second = frame(2);
    both.insert(both.end(), second.begin(), second.end());
    std::vector<uint8_t> split = frame(3);
    ASSERT_TRUE(WriteAll(theirs.Fd(), both.data(), both.size(), 1000));
    // Only three bytes of the third frame, short of its 4-byte length, so the reader must hold
    // them until the next call.
    ASSERT_TRUE(WriteAll(theirs.Fd(), split.data(), 3, 1000));

    TFrameReader reader;
    std::vector<uint8_t> payload;
    for (uint8_t expected : {1, 2}) {
        ASSERT_EQ(reader.Read(ours.Fd(), payload, 1000), TReadResult::Ok);
        // Frames 1 and 2 arrived in one write yet come out as two payloads; U32 puts its low byte
        // first.
        EXPECT_EQ(payload, (std::vector<uint8_t>{Wire::OpReply, expected, 0, 0, 0}));
    }
    // The rest arrives after 20 ms, inside the 5000 ms wait, and joins the three bytes held back.
    std::thread rest([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        WriteAll(theirs.Fd(), split.data() + 3, split.size() - 3, 1000);
    });
    EXPECT_EQ(reader.Read(ours.Fd(), payload, 5000), TReadResult::Ok);
    rest.join();
    EXPECT_EQ(payload, (std::vector<uint8_t>{Wire::OpReply, 3, 0, 0, 0}));
    // Nothing more is sent, so the read times out after 50 ms.
    EXPECT_EQ(reader.Read(ours.Fd(), payload, 50), TReadResult::TimedOut);
}

TEST(Wire, AFrameReaderRefusesBadLengthsAndTellsAClosedStream)
{
    struct {
        std::vector<uint8_t> bytes;
        TReadResult expected;
    } cases[] = {
        {{0, 0, 0, 0}, TReadResult::Malformed},
        {{1, 0, 0, 0x10}, TReadResult::Malformed},   // one byte past the bound
        {{2, 0}, TReadResult::Closed},
        {{2, 0, 0, 0, 0x80}, TReadResult::TimedOut},   // ended inside the payload
    };
    // A zero length and a length of 0x10000001 are Malformed; a stream that ends inside the length
    // is Closed, one that ends inside the payload is TimedOut.
    for (const auto& c : cases) {
        int fds[2];
        ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
        TSocket ours(fds[0]);
        ASSERT_TRUE(WriteAll(fds[1], c.bytes.data(), c.bytes.size(), 1000));
        ::close(fds[1]);
        TFrameReader reader;
        std::vector<uint8_t> payload;
        EXPECT_EQ(reader.Read(ours.Fd(), payload, 1000), c.expected) << c.bytes.size();
    }
}

} // namespace

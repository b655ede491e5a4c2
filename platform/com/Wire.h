#pragma once
// The wire protocol's frames and values (docs/protocol.md): a frame is a 32-bit little-endian
// payload length and the payload; values are little-endian, texts UTF-16 with a length.

#include "OleAuto.h"

#include <vector>

ZORVANE_EXCEPTION_CLASS(EWireError, Exception);

namespace Wire {

// A larger frame closes the connection. 256 MiB carries a call with seven texts at the trace
// bound below; a remote peer that has not proved the key may send its proof only.
constexpr uint32_t MaxFrame = 1u << 28;
// Trace texts beyond this many UTF-16 units (16 Mi, far above any real trace text) are cut
// there by the client, never dropped.
constexpr uint32_t MaxTraceText = 1u << 24;
constexpr uint32_t MaxArgs = 64;
constexpr uint32_t NullText = 0xFFFFFFFF;

enum Op : uint8_t {
    OpCreate = 1,         // clsid, iid -> hr, object
    OpQuery = 2,          // object, iid -> hr, object
    OpRelease = 3,        // object; no answer
    OpCall = 4,           // object, method index, arguments -> hr, error info
    OpInvoke = 5,         // object, dispid, flags, arguments -> hr, result, exception, argErr
    OpGetIDs = 6,         // object, names -> hr, ids
    OpTypeInfoCount = 7,  // object -> hr, count
    OpGetActive = 8,      // clsid -> hr, object
    OpChallenge = 0x20,   // server: 32-byte nonce
    OpProof = 0x21,       // client: 32-byte proof of the shared key
    OpWelcome = 0x22,     // server: proof accepted
    OpReply = 0x80,
};

class TWriter {
public:
    explicit TWriter(Op op) { FData.resize(4); U8(op); }
    void U8(uint8_t v) { FData.push_back(v); }
    void U16(uint16_t v) { Raw(&v, 2); }
    void U32(uint32_t v) { Raw(&v, 4); }
    void I32(int32_t v) { Raw(&v, 4); }
    void Guid(const GUID& g);
    void Text(const OLECHAR* text, uint32_t length);
    void Text(const WideString& text) { Text(text.data(), uint32_t(text.size())); }
    void NullableText(BSTR text);
    void Variant(const VARIANT& v);   // EWireError for a type the wire does not carry
    void ErrorInfo(const TErrorInfoData& info);
    void Bytes(const uint8_t* data, size_t size) { Raw(data, size); }
    // A BSTR variant of 8-bit text (the system code page), converted straight into the frame and
    // cut at maxUnits UTF-16 units, never inside a surrogate pair.
    void BstrFromAnsi(const char* text, size_t size, uint32_t maxUnits);
    void Reserve(size_t bytes) { FData.reserve(FData.size() + bytes); }
    // The frame with its length in front; EWireError past MaxFrame.
    const std::vector<uint8_t>& Frame();
    // The same, handed over: the writer is left empty.
    std::vector<uint8_t> TakeFrame();

private:
    void Raw(const void* p, size_t n);
    std::vector<uint8_t> FData;
};

// Whether a frame's length field is acceptable: 1 to bound.
inline bool FrameLengthFits(uint32_t length, uint32_t bound) { return length != 0 && length <= bound; }

// Splits a byte stream into frames, for both ends: bytes go in as they arrive, whole payloads
// come out in order. Taken frames are dropped in bulk, so many frames per read cost linear time.
class TFrameBuffer {
public:
    enum TState { Incomplete, Ready, Malformed };
    void Append(const uint8_t* data, size_t size);
    // Ready when the next frame is whole (Payload, PayloadSize and Pop then apply to it);
    // Malformed when its length is out of 1 to bound.
    TState Next(uint32_t bound);
    const uint8_t* Payload() const { return FData.data() + FFrom + 4; }
    size_t PayloadSize() const { return FLength; }
    void Pop();
    bool Empty() const { return FFrom == FData.size(); }
    size_t Size() const { return FData.size() - FFrom; }

private:
    std::vector<uint8_t> FData;
    size_t FFrom = 0;
    uint32_t FLength = 0;
};

// Reads one payload; every read is bounds-checked and raises EWireError past its end.
class TReader {
public:
    TReader(const uint8_t* data, size_t size) : FData(data), FSize(size) {}
    uint8_t U8();
    uint16_t U16();
    uint32_t U32();
    int32_t I32() { return int32_t(U32()); }
    GUID Guid();
    WideString Text();
    BSTR NullableText();   // caller frees
    void Variant(VARIANT& v);   // v receives an owned value
    TErrorInfoData ErrorInfo();
    void Bytes(uint8_t* out, size_t size);
    bool AtEnd() const { return FPos == FSize; }
    void ExpectEnd() const;

private:
    void Need(size_t n) const;
    const uint8_t* FData;
    size_t FSize;
    size_t FPos = 0;
};

} // namespace Wire

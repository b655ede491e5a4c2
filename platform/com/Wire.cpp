/*
 * Turns call values into length-prefixed frames and parses them back. TWriter copies each field's
 * bytes after a four-byte placeholder, which Frame fills with the payload length. TFrameBuffer
 * gathers incoming bytes and exposes one whole payload at a time through Next, Payload and Pop.
 * TReader walks a payload with every read bounds-checked, raising EWireError on truncation. Writer
 * and reader methods mirror each other field by field, so Guid, Variant and ErrorInfo must keep
 * the same order on both sides.
 */
#include "Wire.h"

#include <algorithm>
#include <cstring>
#include <iterator>

namespace Wire {

void TWriter::Raw(const void* p, size_t n)
{
    auto* b = static_cast<const uint8_t*>(p);
    FData.insert(FData.end(), b, b + n);
}

// Written field by field (Data1, Data2, Data3, then the eight Data4 bytes), the same order
// TReader::Guid reads.
void TWriter::Guid(const GUID& g)
{
    U32(g.Data1);
    U16(g.Data2);
    U16(g.Data3);
    Raw(g.Data4, 8);
}

void TWriter::Text(const OLECHAR* text, uint32_t length)
{
    // NullText is reserved to mark a null text, so a real length must stay below it.
    if (length >= NullText) throw EWireError("Text too long for a frame");
    U32(length);
    // The length counts UTF-16 units, two bytes each.
    Raw(text, size_t(length) * 2);
}

void TWriter::BstrFromAnsi(const char* text, size_t size, uint32_t maxUnits)
{
    U16(VT_BSTR);
    // The unit count is not known until conversion ends, because the text may be cut at maxUnits.
    // Its slot is kept by index and patched afterwards.
    size_t countAt = FData.size();
    U32(0);
    // In pieces that stay in the cache, each ending on a whole UTF-8 sequence, so that a long
    // text is read once and its units written once.
    constexpr size_t Piece = 1 << 16;
    uint32_t units = 0;
    for (size_t from = 0; from < size && units < maxUnits;) {
        size_t to = std::min(size, from + Piece);
        // Backs up at most three bytes while the byte at the cut is a continuation byte
        // (10xxxxxx), so a piece never ends inside a sequence. For example, a cut on the third
        // byte of a three-byte sequence moves back two, to the lead byte. The to > from + 1 test
        // keeps the piece from becoming empty.
        for (int back = 0; back < 3 && to < size && to > from + 1 && (uint8_t(text[to]) & 0xC0) == 0x80; ++back) --to;
        const auto* bytes = reinterpret_cast<const uint8_t*>(text + from);
        if (AsciiRun(std::string_view(text + from, to - from)) == to - from) {
            // Plain ASCII is the same text unit by unit: widened on the way in.
            size_t take = std::min<size_t>(to - from, maxUnits - units);
            // Widened in batches of up to 4096 units on the stack, so Raw is called once per batch
            // rather than once per character.
            char16_t wide[4096];
            for (size_t done = 0; done < take;) {
                size_t n = std::min(take - done, std::size(wide));
                for (size_t i = 0; i < n; ++i) wide[i] = bytes[done + i];
                Raw(wide, n * 2);
                done += n;
            }
            units += uint32_t(take);
            // Stopping short of the piece's end means maxUnits was reached.
            if (take < to - from) break;
            from = to;
            continue;
        }
        WideString wide = AnsiToWide(AnsiString(text + from, to - from));
        size_t take = std::min<size_t>(wide.size(), maxUnits - units);
        // A cut that would leave a high surrogate (D800 to DBFF) as the last unit drops it too.
        // For example, with room for 3 units where wide[2] is a high surrogate, take becomes 2.
        if (take < wide.size() && take > 0 && wide[take - 1] >= 0xD800 && wide[take - 1] < 0xDC00) --take;
        Raw(wide.data(), take * 2);
        units += uint32_t(take);
        if (take < wide.size()) break;
        from = to;
    }
    // Patched through the saved index, not a pointer, because the appends above may have moved the
    // buffer.
    std::memcpy(FData.data() + countAt, &units, 4);
}

void TWriter::NullableText(BSTR text)
{
    // A null BSTR is sent as the NullText marker, so the reader can tell it from an empty text
    // (length 0).
    if (!text) U32(NullText);
    else Text(text, SysStringLen(text));
}

void TWriter::Variant(const VARIANT& v)
{
    U16(v.vt);
    switch (v.vt) {
    case VT_EMPTY: case VT_NULL: break;
    // Types of the same size share one union member of that size, so their bits are sent
    // unchanged.
    case VT_I1: case VT_UI1: U8(v.bVal); break;
    case VT_I2: case VT_UI2: case VT_BOOL: U16(v.uiVal); break;
    case VT_I4: case VT_UI4: case VT_INT: case VT_UINT: case VT_ERROR: case VT_R4: U32(v.ulVal); break;
    case VT_I8: case VT_UI8: case VT_R8: case VT_DATE: Raw(&v.ullVal, 8); break;
    case VT_BSTR: NullableText(v.bstrVal); break;
    // The type tag has already been appended when this is raised.
    default: throw EWireError("Variant type " + IntToStr(v.vt) + " cannot be sent");
    }
}

void TWriter::ErrorInfo(const TErrorInfoData& info)
{
    Guid(info.Guid);
    Text(info.Source);
    Text(info.Description);
    Text(info.HelpFile);
    U32(info.HelpContext);
}

const std::vector<uint8_t>& TWriter::Frame()
{
    // The first four bytes are the constructor's length placeholder. The payload is everything
    // after them, including the op byte.
    size_t payload = FData.size() - 4;
    if (payload > MaxFrame) throw EWireError("Frame too large");
    uint32_t n = uint32_t(payload);
    std::memcpy(FData.data(), &n, 4);
    return FData;
}

std::vector<uint8_t> TWriter::TakeFrame()
{
    Frame();
    return std::move(FData);
}

// Compaction happens before appending, so a Payload pointer taken before Append must not be used
// after it.
void TFrameBuffer::Append(const uint8_t* data, size_t size)
{
    // What was taken goes once it is most of the buffer, never a frame at a time.
    if (FFrom == FData.size()) {
        FData.clear();
        FFrom = 0;
    } else if (FFrom > 4096 && FFrom * 2 > FData.size()) {
        FData.erase(FData.begin(), FData.begin() + std::ptrdiff_t(FFrom));
        FFrom = 0;
    }
    FData.insert(FData.end(), data, data + size);
}

TFrameBuffer::TState TFrameBuffer::Next(uint32_t bound)
{
    if (Size() < 4) return Incomplete;
    // Peeks at the length without consuming it. FLength is kept for PayloadSize and Pop.
    std::memcpy(&FLength, FData.data() + FFrom, 4);
    // A zero or oversized length is reported as soon as its four bytes arrive, so no oversized
    // payload is ever buffered waiting for completion.
    if (!FrameLengthFits(FLength, bound)) return Malformed;
    return Size() >= 4 + size_t(FLength) ? Ready : Incomplete;
}

// Valid only after Next returned Ready. It skips the length field and the payload.
void TFrameBuffer::Pop() { FFrom += 4 + size_t(FLength); }

void TReader::Need(size_t n) const
{
    // Compared as remaining bytes, so a huge n cannot wrap the sum. FPos never passes FSize.
    if (FSize - FPos < n) throw EWireError("Truncated frame");
}

uint8_t TReader::U8()
{
    Need(1);
    return FData[FPos++];
}

uint16_t TReader::U16()
{
    uint16_t v;
    Bytes(reinterpret_cast<uint8_t*>(&v), 2);
    return v;
}

uint32_t TReader::U32()
{
    uint32_t v;
    Bytes(reinterpret_cast<uint8_t*>(&v), 4);
    return v;
}

void TReader::Bytes(uint8_t* out, size_t size)
{
    Need(size);
    std::memcpy(out, FData + FPos, size);
    FPos += size;
}

GUID TReader::Guid()
{
    GUID g;
    g.Data1 = U32();
    g.Data2 = U16();
    g.Data3 = U16();
    Bytes(g.Data4, 8);
    return g;
}

WideString TReader::Text()
{
    uint32_t n = U32();
    // The null marker becomes an empty string here; NullableText keeps the difference.
    if (n == NullText) return WideString();
    // Checked before allocating, so a length larger than the frame raises instead of reserving
    // memory.
    Need(size_t(n) * 2);
    WideString s(n, u'\0');
    std::memcpy(s.data(), FData + FPos, size_t(n) * 2);
    FPos += size_t(n) * 2;
    return s;
}

BSTR TReader::NullableText()
{
    uint32_t n = U32();
    if (n == NullText) return nullptr;
    Need(size_t(n) * 2);
    BSTR s = SysAllocStringLen(reinterpret_cast<const OLECHAR*>(FData + FPos), n);
    if (!s) throw EWireError("Text too long");
    FPos += size_t(n) * 2;
    return s;
}

void TReader::Variant(VARIANT& v)
{
    // v.vt is set only after the value is read, so if a read throws, v stays VT_EMPTY and owns
    // nothing.
    VariantInit(&v);
    VARTYPE vt = U16();
    switch (vt) {
    case VT_EMPTY: case VT_NULL: break;
    case VT_I1: case VT_UI1: v.bVal = U8(); break;
    case VT_I2: case VT_UI2: case VT_BOOL: v.uiVal = U16(); break;
    case VT_I4: case VT_UI4: case VT_INT: case VT_UINT: case VT_ERROR: case VT_R4: v.ulVal = U32(); break;
    case VT_I8: case VT_UI8: case VT_R8: case VT_DATE: Bytes(reinterpret_cast<uint8_t*>(&v.ullVal), 8); break;
    case VT_BSTR: v.bstrVal = NullableText(); break;
    default: throw EWireError("Variant type " + IntToStr(vt) + " cannot be received");
    }
    v.vt = vt;
}

TErrorInfoData TReader::ErrorInfo()
{
    TErrorInfoData d;
    d.Guid = Guid();
    d.Source = Text();
    d.Description = Text();
    d.HelpFile = Text();
    d.HelpContext = U32();
    return d;
}

void TReader::ExpectEnd() const
{
    // For callers that must reject trailing bytes after the last expected field.
    if (!AtEnd()) throw EWireError("Unexpected data at the end of a frame");
}

} // namespace Wire

#pragma once
// Marshalling of typed interfaces: a stub per method calls the object's virtual method with
// arguments taken from VARIANTs (server side, and IDispatch::Invoke through the type
// information); a typed proxy packs its arguments into VARIANTs and sends them (client side).
// Each interface registers both once, by IID.

#include "OleAuto.h"

#include <memory>
#include <tuple>
#include <utility>

class TRemoteObject;

// args are in declaration order and already of the declared types.
using TMethodStub = HRESULT (*)(void* intf, VARIANT* args, UINT count);
// A new proxy for the remote interface pointer, holding one reference.
using TProxyFactory = IUnknown* (*)(const std::shared_ptr<TRemoteObject>& remote);

struct TInterfaceMarshaler {
    IID Iid;
    // Indexed by virtual-table slot; slots 0 to 6 (IUnknown, IDispatch) are not called this way.
    std::vector<TMethodStub> Stubs;
    TProxyFactory Proxy = nullptr;
};

void RegisterInterfaceMarshaler(TInterfaceMarshaler marshaler);
const TInterfaceMarshaler* FindInterfaceMarshaler(REFIID iid);

// The automation type of a C++ parameter type.
template <class T> struct TVarType;
template <> struct TVarType<BSTR> { static constexpr VARTYPE Value = VT_BSTR; };
template <> struct TVarType<int32_t> { static constexpr VARTYPE Value = VT_I4; };
template <> struct TVarType<double> { static constexpr VARTYPE Value = VT_R8; };
template <> struct TVarType<int16_t> { static constexpr VARTYPE Value = VT_BOOL; };   // VARIANT_BOOL
template <> struct TVarType<uint8_t> { static constexpr VARTYPE Value = VT_UI1; };

template <class T> T FromVariant(const VARIANT& v);
template <> inline BSTR FromVariant<BSTR>(const VARIANT& v) { return v.bstrVal; }
template <> inline int32_t FromVariant<int32_t>(const VARIANT& v) { return v.lVal; }
template <> inline double FromVariant<double>(const VARIANT& v) { return v.dblVal; }
template <> inline int16_t FromVariant<int16_t>(const VARIANT& v) { return v.boolVal; }
template <> inline uint8_t FromVariant<uint8_t>(const VARIANT& v) { return v.bVal; }

// Borrows the value: a BSTR argument stays the caller's.
template <class T> VARIANT ToVariant(T value)
{
    VARIANT v;
    VariantInit(&v);
    v.vt = TVarType<T>::Value;
    if constexpr (std::is_same_v<T, BSTR>) v.bstrVal = value;
    else if constexpr (std::is_same_v<T, int32_t>) v.lVal = value;
    else if constexpr (std::is_same_v<T, double>) v.dblVal = value;
    else if constexpr (std::is_same_v<T, int16_t>) v.boolVal = value;
    else v.bVal = value;
    return v;
}

template <class M> struct TMethodTraits;
template <class C, class... A> struct TMethodTraits<HRESULT (C::*)(A...)> {
    using Class = C;
    using Args = std::tuple<A...>;
    static constexpr size_t Count = sizeof...(A);
};

template <auto Method>
HRESULT MethodStub(void* intf, VARIANT* args, UINT count)
{
    using Tr = TMethodTraits<decltype(Method)>;
    if (count != Tr::Count) return DISP_E_BADPARAMCOUNT;
    return [&]<size_t... I>(std::index_sequence<I...>) {
        if (((args[I].vt != TVarType<std::tuple_element_t<I, typename Tr::Args>>::Value) || ...))
            return DISP_E_TYPEMISMATCH;
        auto* self = static_cast<typename Tr::Class*>(intf);
        return (self->*Method)(FromVariant<std::tuple_element_t<I, typename Tr::Args>>(args[I])...);
    }(std::make_index_sequence<Tr::Count>());
}

// One entry of an interface's method table: its slot and stub.
struct TMethodEntry {
    int Slot;
    TMethodStub Stub;
};
template <auto Method> TMethodEntry Method_(int slot) { return {slot, &MethodStub<Method>}; }
// Registers the stubs of iid's methods with its proxy factory.
void RegisterInterface(REFIID iid, std::initializer_list<TMethodEntry> methods, TProxyFactory proxy);

#pragma once
// IUnknown and IClassFactory, laid out as COM's: no virtual destructor, so the virtual table holds
// exactly the interface's methods in declaration order.

#include "ComTypes.h"

constexpr IID IID_IUnknown = {0x00000000, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
constexpr IID IID_IClassFactory = {0x00000001, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};

struct IUnknown {
    virtual HRESULT QueryInterface(REFIID iid, void** object) = 0;
    virtual ULONG AddRef() = 0;
    virtual ULONG Release() = 0;

protected:
    ~IUnknown() = default;
};

struct IClassFactory : IUnknown {
    virtual HRESULT CreateInstance(IUnknown* outer, REFIID iid, void** object) = 0;
    virtual HRESULT LockServer(int lock) = 0;

protected:
    ~IClassFactory() = default;
};

// An owning interface reference: AddRef on copy, Release on destruction.
template <class T>
class ComPtr {
public:
    ComPtr() = default;
    ComPtr(std::nullptr_t) {}
    explicit ComPtr(T* p, bool addRef = true) : FPtr(p)
    {
        if (FPtr && addRef) FPtr->AddRef();
    }
    ComPtr(const ComPtr& o) : ComPtr(o.FPtr) {}
    ComPtr(ComPtr&& o) noexcept : FPtr(o.FPtr) { o.FPtr = nullptr; }
    ~ComPtr() { Reset(); }
    ComPtr& operator=(ComPtr o) noexcept
    {
        std::swap(FPtr, o.FPtr);
        return *this;
    }
    void Reset()
    {
        if (FPtr) {
            T* p = FPtr;
            FPtr = nullptr;
            p->Release();
        }
    }
    // Receives a reference that the callee has already counted.
    T** Out()
    {
        Reset();
        return &FPtr;
    }
    void** OutVoid() { return reinterpret_cast<void**>(Out()); }
    T* Detach()
    {
        T* p = FPtr;
        FPtr = nullptr;
        return p;
    }
    T* Get() const { return FPtr; }
    T* operator->() const { return FPtr; }
    explicit operator bool() const { return FPtr != nullptr; }

private:
    T* FPtr = nullptr;
};

// Reference counting and QueryInterface for a helper object that implements one interface
// (and whatever that interface derives from, as listed by the IIDs it answers to).
template <class Intf>
class TSimpleUnknown : public Intf {
public:
    HRESULT QueryInterface(REFIID iid, void** object) override
    {
        if (!object) return E_POINTER;
        *object = nullptr;
        if (iid == IID_IUnknown || Answers(iid)) {
            *object = static_cast<Intf*>(this);
            this->AddRef();
            return S_OK;
        }
        return E_NOINTERFACE;
    }
    ULONG AddRef() override { return ++FRefCount; }
    ULONG Release() override
    {
        ULONG n = --FRefCount;
        if (n == 0) delete this;
        return n;
    }
    virtual ~TSimpleUnknown() = default;

protected:
    virtual bool Answers(REFIID iid) const = 0;

private:
    ULONG FRefCount = 1;   // the creator's reference
};

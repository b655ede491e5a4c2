/*
 * Keeps one process-wide table of interface marshalers by IID under a single mutex; registering an
 * IID again replaces its entry. RegisterInterface turns slot and stub pairs into that entry's stub
 * table.
 */
#include "Marshal.h"

#include <map>
#include <mutex>

namespace {

std::mutex RegistryLock;
std::map<IID, TInterfaceMarshaler>& Marshalers()
{
    static std::map<IID, TInterfaceMarshaler> m;
    return m;
}

} // namespace

void RegisterInterfaceMarshaler(TInterfaceMarshaler marshaler)
{
    std::lock_guard<std::mutex> guard(RegistryLock);
    Marshalers()[marshaler.Iid] = std::move(marshaler);
}

const TInterfaceMarshaler* FindInterfaceMarshaler(REFIID iid)
{
    std::lock_guard<std::mutex> guard(RegistryLock);
    auto it = Marshalers().find(iid);
    return it == Marshalers().end() ? nullptr : &it->second;
}

void RegisterInterface(REFIID iid, std::initializer_list<TMethodEntry> methods, TProxyFactory proxy)
{
    TInterfaceMarshaler m;
    m.Iid = iid;
    m.Proxy = proxy;
    for (const auto& e : methods) {
        // The table grows to the highest slot plus one and skipped slots stay null: slots 7 and 9
        // give ten entries, with 8 null.
        if (int(m.Stubs.size()) <= e.Slot) m.Stubs.resize(e.Slot + 1);
        m.Stubs[e.Slot] = e.Stub;
    }
    RegisterInterfaceMarshaler(std::move(m));
}

#pragma once
// Groups registry accesses on one connection. A writing transaction makes its changes land
// together or not at all: while the object lives, every registry access on its thread goes
// through its connection and joins it (objects opened before it keep their own connection and
// would wait for it); without Commit the changes are undone when it goes. A reading one reads
// many values at the cost of one opening and keeps other writers waiting only from its first
// change on. When the registry cannot be written (a reading one: cannot be opened) it stays
// inactive, and accesses go on as they would without it.

#include "RegistryDatabase.h"

#include <memory>

class TRegistryTransaction {
public:
    using TKind = RegistryDatabase::TransactionKind;
    // A writing transaction on a registry that could be written but fails (a full disk, a
    // file that is no registry, another program holding it past the wait) raises
    // ERegistryException naming the file and the cause; one without write access is inactive.
    explicit TRegistryTransaction(TKind kind = TKind::Write);
    ~TRegistryTransaction();
    TRegistryTransaction(const TRegistryTransaction&) = delete;
    TRegistryTransaction& operator=(const TRegistryTransaction&) = delete;

    bool Active() const { return FDatabase != nullptr; }
    // Makes the changes last; ERegistryException naming the file and the cause when the file
    // refuses them or a change (in a writing one also a read) inside failed, and then nothing of
    // them is kept. Does nothing when inactive.
    void Commit();

private:
    std::shared_ptr<RegistryDatabase> FDatabase;
};

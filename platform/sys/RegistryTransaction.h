#pragma once
// Groups registry changes so that they land together or not at all. While the object lives,
// every registry access on its thread goes through its connection and joins it (objects opened
// before it keep their own connection and would wait for it). Without Commit the changes are
// undone when it goes. When the registry cannot be written it stays inactive, and changes fail
// as they would without it.

#include "RegistryDatabase.h"

#include <memory>

class TRegistryTransaction {
public:
    TRegistryTransaction();
    ~TRegistryTransaction();
    TRegistryTransaction(const TRegistryTransaction&) = delete;
    TRegistryTransaction& operator=(const TRegistryTransaction&) = delete;

    bool Active() const { return FDatabase != nullptr; }
    // Makes the changes last; ERegistryException when the file refuses them, and then
    // nothing of them is kept. Does nothing when inactive.
    void Commit();

private:
    std::shared_ptr<RegistryDatabase> FDatabase;
};

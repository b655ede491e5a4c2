#include "RegistryTransaction.h"

#include "Registry.h"

TRegistryTransaction::TRegistryTransaction() {
    try {
        FDatabase = RegistryDatabase::StartTransaction();
    } catch (const ERegistryDatabaseError&) {
        FDatabase.reset();   // busy past the timeout: as a registry we cannot write
    }
}

TRegistryTransaction::~TRegistryTransaction() {
    if (FDatabase)
        RegistryDatabase::FinishTransaction(FDatabase, false);
}

void TRegistryTransaction::Commit() {
    if (!FDatabase)
        return;
    std::shared_ptr<RegistryDatabase> db = std::move(FDatabase);
    try {
        RegistryDatabase::FinishTransaction(db, true);
    } catch (const ERegistryDatabaseError& error) {
        throw ERegistryException(error.Message());
    }
}

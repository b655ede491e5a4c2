/*
 * Wraps the registry's thread-bound transactions in an object: the constructor starts one, Commit
 * finishes it for good, and the destructor undoes whatever was not committed.
 */
#include "RegistryTransaction.h"

#include "Registry.h"

TRegistryTransaction::TRegistryTransaction(TKind kind) {
    try {
        FDatabase = RegistryDatabase::StartTransaction(kind);
    } catch (const ERegistryDatabaseError&) {
        FDatabase.reset();   // busy past the timeout
    }
    if (!FDatabase && kind == TKind::Write && !RegistryFailure().empty() && !RegistryFailureIsAccess())
        throw ERegistryException(RegistryFailure());
}

TRegistryTransaction::~TRegistryTransaction() {
    if (FDatabase)
        RegistryDatabase::FinishTransaction(FDatabase, false);
}

void TRegistryTransaction::Commit() {
    if (!FDatabase)
        return;
    // The database pointer is moved out before finishing, so a commit that throws leaves the
    // object inactive and the destructor does not finish the transaction a second time.
    std::shared_ptr<RegistryDatabase> db = std::move(FDatabase);
    try {
        RegistryDatabase::FinishTransaction(db, true);
    } catch (const ERegistryDatabaseError&) {
        throw ERegistryException(RegistryFailure());
    }
}

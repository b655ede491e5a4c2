#pragma once
// Everything a registry file holds, read straight from SQLite: one line per value, "key path |
// value name | type | data in hex", sorted, so that two states of the file compare whole.

#include <sqlite3.h>

#include <string>
#include <vector>

inline std::vector<std::string> RegistryDump(const std::string& fileName)
{
    std::vector<std::string> lines;
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(fileName.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        sqlite3_close(db);
        return {"<cannot open>"};
    }
    const char* sql = "WITH RECURSIVE path(id, full) AS ("
                      " SELECT id, name FROM reg_keys WHERE parent IS NULL"
                      " UNION ALL SELECT k.id, p.full || '\\' || k.name FROM reg_keys k JOIN path p ON k.parent = p.id)"
                      " SELECT p.full || ' | ' || ifnull(v.name, '<key>') || ' | ' || ifnull(v.type, '') || ' | ' ||"
                      " ifnull(hex(v.data), '') FROM path p LEFT JOIN reg_values v ON v.key = p.id ORDER BY 1";
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(db, sql, -1, &statement, nullptr) != SQLITE_OK) {
        lines.push_back(std::string("<cannot read: ") + sqlite3_errmsg(db) + ">");
    } else {
        int rc;
        while ((rc = sqlite3_step(statement)) == SQLITE_ROW)
            lines.push_back(reinterpret_cast<const char*>(sqlite3_column_text(statement, 0)));
        if (rc != SQLITE_DONE) lines.push_back(std::string("<cannot read: ") + sqlite3_errmsg(db) + ">");
    }
    sqlite3_finalize(statement);
    sqlite3_close(db);
    return lines;
}

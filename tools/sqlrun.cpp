// varnolt_sqlrun OUT.db SCRIPT.sql... : creates OUT.db anew and runs each script into it.
#include <sqlite3.h>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

int main(int argc, char **argv)
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s OUT.db SCRIPT.sql...\n", argv[0]);
        return 2;
    }
    // sqlite3_open would keep the tables of an existing database, so the old file goes first; a
    // missing one is no error here.
    std::remove(argv[1]);
    sqlite3 *db = nullptr;
    if (sqlite3_open(argv[1], &db) != SQLITE_OK) {
        std::fprintf(stderr, "cannot create %s\n", argv[1]);
        return 1;
    }
    // Scripts share one connection and run in argument order, so a later one can use tables an
    // earlier one made.
    for (int i = 2; i < argc; ++i) {
        std::ifstream in(argv[i], std::ios::binary);
        if (!in) {
            std::fprintf(stderr, "cannot read %s\n", argv[i]);
            sqlite3_close(db);
            std::remove(argv[1]);
            return 1;
        }
        std::stringstream ss;
        ss << in.rdbuf();
        char *err = nullptr;
        if (sqlite3_exec(db, ss.str().c_str(), nullptr, nullptr, &err) != SQLITE_OK) {
            std::fprintf(stderr, "%s: %s\n", argv[i], err ? err : "error");
            sqlite3_free(err);
            // Closing comes before removal because Windows refuses to delete an open file; removal
            // keeps a half-filled database from being left behind.
            sqlite3_close(db);
            std::remove(argv[1]);
            return 1;
        }
    }
    sqlite3_close(db);
    return 0;
}

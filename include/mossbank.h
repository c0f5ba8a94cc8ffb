/*
 * Mossbank: common routines for the programs of the suite (shared library).
 *
 * Hosts bind the seven functions below by name. They are plain C functions with the standard
 * calling convention on Windows (__stdcall) and the platform's default elsewhere.
 *
 * Conventions every function keeps
 * - Strings are zero-terminated 8-bit text in GBK (code page 936).
 * - The caller's class-library objects are Qt objects: string lists are QStringList, the owner is a
 *   QObject, the host window is a QWidget (may be null). The host must be a Qt 6 Widgets program
 *   with a QApplication, built against the same Qt as the library.
 * - Results are one byte (bool): false is 0, true any other value.
 * - No function lets a failure escape into the host and none ends the host program.
 * - While UpdateServerFiles, UpdateClientFiles or SetCntInfo run, the library's windows and boxes
 *   belong to the given host window; a call made while another of them is still running (for
 *   example from an event handled during a download) returns false at once.
 *
 * The host program's folder
 *   Config.dat, cltofl.rec, cltovl.rec, Temp/ and UFiles/ lie in the folder of the host program's
 *   executable (QCoreApplication::applicationDirPath()), not in the library's folder. The
 *   environment variable MOSSBANK_HOME, when set, names another folder in its place.
 *
 * Settings written by other programs of the suite ("the registry")
 *   Windows: HKEY_CURRENT_USER\Software\budget and its subkey appsvr\info.
 *   Elsewhere: the user's settings file $XDG_CONFIG_HOME/budget/budget.conf (XDG_CONFIG_HOME
 *   defaulting to ~/.config). Its top-level values are those of \Software\budget and its group
 *   [appsvr/info] holds the subkey. The folder and file names come from MOSSBANK_REG_ORG and
 *   MOSSBANK_REG_APP when those are set. \Software\budget exists when the file exists; appsvr\info
 *   exists when the file holds at least one of its values.
 *   \Software\budget:        ServerName (the Oracle data source), UserName, password
 *   \Software\budget\appsvr\info: HostName, IP, HostPort (empty: 211)
 *
 * The library's own settings
 *   Windows: HKEY_CURRENT_USER\Software\Mossbank. Elsewhere: $XDG_CONFIG_HOME/Mossbank/Mossbank.conf.
 *   Odbc/SqlServerDriver   ODBC driver for SQL Server connections        (default "FreeTDS")
 *   Odbc/OracleDriver      ODBC driver for Oracle connections            (default "Oracle")
 *   Odbc/LoginTimeout      seconds a database login may take             (default 15)
 *   Config/PasswordOffset  the scrambling offset of Config.dat's password line (default 57)
 *   AppServer/Timeout      seconds the application server may take to answer (default 60)
 *
 * Database connections go through ODBC (unixODBC elsewhere than Windows):
 *   SQL Server: DRIVER={<SqlServerDriver>};SERVER=server;DATABASE=database;UID=user;PWD=password
 *   Oracle:     DRIVER={<OracleDriver>};DBQ=data source;UID=user;PWD=password
 *   The driver's name is always in braces; any other value is put in braces, with a "}" inside it
 *   doubled, when it holds one of []{}(),;?*=!@ or begins or ends with a blank.
 *
 * The application server
 *   UpdateClientFiles asks the application server named by appsvr\info (the address IP, or the
 *   host name HostName when IP is empty, and the port HostPort) for the rows of the server table
 *   Updater with one plain HTTP request, without proxy:
 *       GET /getDownFile HTTP/1.1
 *   A successful answer has status 200 and a JSON body (UTF-8):
 *       { "rows": [ { "filename": "a.dll", "filever": "1.0.2", "FILEPOS": 1,
 *                     "FileData1": "<base64>", "FileData2": null, ... "FileData5": null }, ... ] }
 *   one object per row of Updater in the table's order; member names are compared without regard
 *   to case; "FILEPOS" is the number of pieces (1 or 5), "FileData1" ... "FileData<FILEPOS>" the
 *   pieces of the file's zip archive in standard base64 (joined in order they give the archive).
 *   Any other status, a body that is not such an object, or no answer within AppServer/Timeout
 *   counts as a failed request.
 */
#ifndef MOSSBANK_H
#define MOSSBANK_H

#include <QObject>
#include <QStringList>
#include <QWidget>

#if defined(_WIN32)
#  define MOSSBANK_CALL __stdcall
#  if defined(MOSSBANK_BUILD)
#    define MOSSBANK_API __declspec(dllexport)
#  else
#    define MOSSBANK_API __declspec(dllimport)
#  endif
#else
#  define MOSSBANK_CALL
#  define MOSSBANK_API __attribute__((visibility("default")))
#endif

/* Each buffer of TCntInfoBuffers must hold this many bytes: a value of at most
 * MOSSBANK_CNTINFO_BUFSIZE - 1 bytes and its terminating zero. */
#define MOSSBANK_CNTINFO_BUFSIZE 256

/* The settings record GetCntInfo fills: four caller buffers, then the database type
 * (0 SQL Server, 1 Oracle). */
struct TCntInfoBuffers {
    char *ServerName;
    char *DBName;
    char *UserName;
    char *Password;
    unsigned char DBType;
};

extern "C" {

/* Zips one file (stored under its bare name) into a new archive; an existing archive of that name
 * is replaced. True when the file was stored. */
MOSSBANK_API bool MOSSBANK_CALL CompressFile(const char *sourceFile, const char *archiveFile);

/* Extracts every entry of an archive into a folder, overwriting files of the same name. Entries
 * whose names would lead outside the folder are not extracted. True when at least one was. */
MOSSBANK_API bool MOSSBANK_CALL DecompressFile(const char *archiveFile, const char *destFolder);

/* Opens and closes the database named by \Software\budget; on failure shows "数据库连接失败". */
MOSSBANK_API bool MOSSBANK_CALL TestConnection();

/* Publishes the files (paths) with their versions (same order) into the table Updater of the
 * database named by \Software\budget, replacing every row it held. All or nothing: after a failure
 * the table keeps its earlier rows. True when every file was published. */
MOSSBANK_API bool MOSSBANK_CALL UpdateServerFiles(QStringList *files, QStringList *versions,
                                                  QObject *owner, QWidget *hostWindow);

/* Fetches the files whose versions changed since the last run from the application server and
 * unpacks them into UFiles/ of the host program's folder. On true, *count is the number of files
 * downloaded. */
MOSSBANK_API bool MOSSBANK_CALL UpdateClientFiles(QObject *owner, QWidget *hostWindow, int *count);

/* Shows the database connection settings dialog, which writes Config.dat. */
MOSSBANK_API void MOSSBANK_CALL SetCntInfo(QObject *owner, QWidget *hostWindow);

/* Reads Config.dat into the caller's buffers (see MOSSBANK_CNTINFO_BUFSIZE). False, with the
 * buffers untouched, when the file is missing, is not five lines with a decimal type, or holds a
 * value too long for its buffer. Shows nothing. */
MOSSBANK_API bool MOSSBANK_CALL GetCntInfo(TCntInfoBuffers *info);

} /* extern "C" */

#endif

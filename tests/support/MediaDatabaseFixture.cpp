/*
 * Turns lists of photos, voicemails and voice memos into SQL scripts that create the tables and
 * fill them. The functions open no database: they only return text, which the caller has to run.
 * Numbers go in as they are, while text passes through Q or OrNull, which quote it. Keys come from
 * the caller and become primary keys, so they must be unique within a list for the script to run
 * through.
 */
#include "tests/support/MediaDatabaseFixture.h"

namespace testing_support {

namespace {

// Makes an SQL string literal by doubling each single quote: it's becomes 'it''s'.
std::string Q(const std::string& text) {
    std::string out = "'";
    for (char c : text) out += c == '\'' ? std::string("''") : std::string(1, c);
    return out + "'";
}
// Used for optional text such as titles, where an empty string stands for no value. Columns filled
// through Q keep an empty string as ''.
std::string OrNull(const std::string& text) { return text.empty() ? "NULL" : Q(text); }

}  // namespace

// The table layout follows iosMajor: up to 4 a Photo table with PhotoExtras, from 5 to 13
// ZGENERICASSET, from 14 on ZASSET with the same columns. The older layout has no table for
// moments, so that argument is ignored there.
std::string PhotosDatabaseSql(int iosMajor, const std::vector<PhotoAsset>& assets,
                              const std::vector<PhotoMoment>& moments) {
    std::string sql;
    if (iosMajor <= 4) {
        sql = "CREATE TABLE Photo (primaryKey INTEGER PRIMARY KEY, type INTEGER, title TEXT, captureTime REAL, "
              "width INTEGER, height INTEGER, userRating INTEGER, flagged INTEGER, thumbnailIndex INTEGER, "
              "orientation INTEGER, directory TEXT, filename TEXT, duration REAL, recordModDate REAL, "
              "savedAssetType INTEGER);\n"
              "CREATE TABLE PhotoExtras (primaryKey INTEGER PRIMARY KEY, foreignKey INTEGER, identifier INTEGER, "
              "sequence INTEGER, intProperty INTEGER, stringProperty TEXT, blobProperty BLOB);\n";
        for (const PhotoAsset& a : assets) {
            sql += "INSERT INTO Photo (primaryKey,type,title,captureTime,width,height,thumbnailIndex,directory,filename) "
                   "VALUES (" + std::to_string(a.key) + "," + std::to_string(a.kind) + "," + OrNull(a.title) + "," +
                   std::to_string(a.created) + "," + std::to_string(a.width) + "," + std::to_string(a.height) + ",0," +
                   Q(a.directory) + "," + Q(a.fileName) + ");\n";
            // foreignKey ties the extra row to its photo. Its own primaryKey is left out, and
            // SQLite assigns one.
            sql += "INSERT INTO PhotoExtras (foreignKey,identifier,intProperty) VALUES (" + std::to_string(a.key) +
                   ",1,0);\n";
        }
        return sql;
    }
    const std::string table = iosMajor >= 14 ? "ZASSET" : "ZGENERICASSET";
    sql = "CREATE TABLE " + table +
          " (Z_PK INTEGER PRIMARY KEY, Z_ENT INTEGER, Z_OPT INTEGER, ZKIND INTEGER, ZWIDTH INTEGER, ZHEIGHT "
          "INTEGER, ZTHUMBNAILINDEX INTEGER, ZMOMENT INTEGER, ZDATECREATED TIMESTAMP, ZDIRECTORY VARCHAR, "
          "ZFILENAME VARCHAR, ZTITLE VARCHAR, ZUUID VARCHAR);\n"
          "CREATE TABLE ZADDITIONALASSETATTRIBUTES (Z_PK INTEGER PRIMARY KEY, Z_ENT INTEGER, Z_OPT INTEGER, "
          "ZASSET INTEGER, ZORIGINALFILENAME VARCHAR);\n"
          "CREATE TABLE ZMOMENT (Z_PK INTEGER PRIMARY KEY, Z_ENT INTEGER, Z_OPT INTEGER, ZTITLE VARCHAR, "
          "ZSTARTDATE TIMESTAMP);\n";
    // A moment of 0 means that the photo belongs to none and is stored as NULL. Other values are
    // meant to match the key of a PhotoMoment, but the tables declare no foreign keys, so SQLite
    // doesn't check this, and the moments can be inserted after the assets.
    for (const PhotoAsset& a : assets) {
        sql += "INSERT INTO " + table +
               " (Z_PK,Z_ENT,Z_OPT,ZKIND,ZWIDTH,ZHEIGHT,ZTHUMBNAILINDEX,ZMOMENT,ZDATECREATED,ZDIRECTORY,ZFILENAME,"
               "ZTITLE) VALUES (" + std::to_string(a.key) + ",3,1," + std::to_string(a.kind) + "," +
               std::to_string(a.width) + "," + std::to_string(a.height) + ",0," +
               (a.moment ? std::to_string(a.moment) : std::string("NULL")) + "," + std::to_string(a.created) + "," +
               Q(a.directory) + "," + Q(a.fileName) + "," + OrNull(a.title) + ");\n";
        // The attributes row takes the asset's key twice, as its own Z_PK and as ZASSET, the
        // column that joins it to the asset. The original file name is simply the current one.
        sql += "INSERT INTO ZADDITIONALASSETATTRIBUTES (Z_PK,Z_ENT,Z_OPT,ZASSET,ZORIGINALFILENAME) VALUES (" +
               std::to_string(a.key) + ",1,1," + std::to_string(a.key) + "," + Q(a.fileName) + ");\n";
    }
    for (const PhotoMoment& m : moments)
        sql += "INSERT INTO ZMOMENT (Z_PK,Z_ENT,Z_OPT,ZTITLE) VALUES (" + std::to_string(m.key) + ",2,1," +
               OrNull(m.title) + ");\n";
    return sql;
}

// Every message gets the same remote_uid, the token 'Complete' and a trashed_date of 0; the other
// columns come from the Voicemail. An empty sender or callback number is stored as an empty
// string, not as NULL.
std::string VoicemailDatabaseSql(const std::vector<Voicemail>& mails) {
    std::string sql =
        "CREATE TABLE voicemail (ROWID INTEGER PRIMARY KEY AUTOINCREMENT, remote_uid INTEGER, date INTEGER, "
        "token TEXT, sender TEXT, callback_num TEXT, duration INTEGER, expiration INTEGER, trashed_date INTEGER, "
        "flags INTEGER);\n";
    for (const Voicemail& m : mails)
        sql += "INSERT INTO voicemail (ROWID,remote_uid,date,token,sender,callback_num,duration,expiration,"
               "trashed_date,flags) VALUES (" + std::to_string(m.key) + ",100," + std::to_string(m.date) +
               ",'Complete'," + Q(m.sender) + "," + Q(m.callback) + "," + std::to_string(m.duration) + "," +
               std::to_string(m.expiration) + ",0," + std::to_string(m.flags) + ");\n";
    return sql;
}

// A memo without a custom label gets NULL in ZCUSTOMLABEL, while its ZLABELPRESET is written
// either way. ZUNIQUEID isn't in the insert list and so stays NULL.
std::string RecordingsDatabaseSql(const std::vector<VoiceMemo>& memos) {
    std::string sql =
        "CREATE TABLE ZRECORDING (Z_PK INTEGER PRIMARY KEY, Z_ENT INTEGER, Z_OPT INTEGER, ZLABELPRESET INTEGER, "
        "ZDATE TIMESTAMP, ZDURATION FLOAT, ZCUSTOMLABEL VARCHAR, ZPATH VARCHAR, ZUNIQUEID VARCHAR);\n";
    for (const VoiceMemo& m : memos)
        sql += "INSERT INTO ZRECORDING (Z_PK,Z_ENT,Z_OPT,ZLABELPRESET,ZDATE,ZDURATION,ZCUSTOMLABEL,ZPATH) VALUES (" +
               std::to_string(m.key) + ",1,1," + std::to_string(m.labelPreset) + "," + std::to_string(m.date) + "," +
               std::to_string(m.duration) + "," + OrNull(m.customLabel) + "," + Q(m.path) + ");\n";
    return sql;
}

}  // namespace testing_support

-- The ten template tables follow in numbered scripts.
CREATE TABLE IF NOT EXISTS ReportM (Id INTEGER PRIMARY KEY AUTOINCREMENT);

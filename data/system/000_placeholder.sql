-- The system tables and their shipped rows follow in numbered scripts.
CREATE TABLE IF NOT EXISTS Users (id INTEGER PRIMARY KEY, name TEXT COLLATE NOCASE, pass TEXT, User_identity TEXT);

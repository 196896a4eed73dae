-- Nothing changes on SQLite: one writer at a time, so the items' reference to their history
-- record conflicts with no other save there. (PostgreSQL drops it.)
SELECT 1;

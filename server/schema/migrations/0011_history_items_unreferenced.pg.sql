-- A history record's items no longer reference the record here (they still do on SQLite): the
-- record and its items are written together in one transaction and are never changed or
-- deleted, while under SERIALIZABLE the reference's check on every item read the records'
-- newest index page, which every concurrent write adds its own record to, and so put
-- concurrent saves into serialization conflicts with one another.
ALTER TABLE HISTEMPRESTIMOITEM DROP CONSTRAINT histemprestimoitem_nrhistorico_fkey;

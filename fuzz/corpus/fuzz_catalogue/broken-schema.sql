pragma writable_schema=on;
update sqlite_master set sql='create table files (x)' where name='files';

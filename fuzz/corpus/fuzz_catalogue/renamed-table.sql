alter table files rename to old_files;
create table files (code integer primary key);

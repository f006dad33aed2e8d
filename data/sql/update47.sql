-- 47: where each disk is kept, and hidden disks.
create table locations (code integer primary key, name text);
create table history (
    code integer primary key,
    drive integer,
    date_w text,
    description text,
    location integer
);
alter table drives add column available integer;
alter table drives add column FlagShow integer;
alter table drives add column number integer;
update drives set available=1, FlagShow=1, number=0;
update data set version=47;

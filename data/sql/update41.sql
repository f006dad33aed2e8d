-- 41: categories and the play counter.
create table category (code integer primary key, name text);
alter table files add column category integer;
alter table files add column PlayCounter integer;
update files set category=-1, PlayCounter=0;
insert into category (name) values ('Favourites');
insert into category (name) values ('Party');
insert into category (name) values ('Background');
update data set version=41;

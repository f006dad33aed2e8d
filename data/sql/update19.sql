-- 19: the user's own moods and tempos.
create table mood (code integer primary key, name text);
create table tempo (code integer primary key, name text);
alter table files add column tempo integer;
alter table files add column mood integer;
update files set tempo=-1, mood=-1;
insert into tempo (name) values ('Slow');
insert into tempo (name) values ('Medium');
insert into tempo (name) values ('Fast');
insert into mood (name) values ('Calm');
insert into mood (name) values ('Cheerful');
insert into mood (name) values ('Energetic');
insert into mood (name) values ('Melancholic');
insert into mood (name) values ('Romantic');
update data set version=19;

-- 16: lyrics.
alter table tags add column Lyrics text;
update data set version=16;

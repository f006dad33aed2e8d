-- 15: Monkey's Audio and Ogg Vorbis files.
insert or ignore into types (code, description) values (3, 'Monkey''s Audio');
insert or ignore into types (code, description) values (4, 'Ogg Vorbis');
update data set version=15;

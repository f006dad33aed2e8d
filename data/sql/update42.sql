-- 42: entries of catalogued playlist files; FLAC and WavPack.
create table playlists (
    playlist integer,
    file integer,
    description text,
    nom integer
);
insert or ignore into types values (15, 'FLAC', 'Audio');
insert or ignore into types values (16, 'WavPack', 'Audio');
update data set version=42;

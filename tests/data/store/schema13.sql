-- A catalogue as release 13 wrote it, with a little content.
create table drives (code integer primary key, type integer, id integer, label text, disk text,
    size integer, description text, name text, DateAdd, DateChange);
create table files (version integer, code integer primary key, name text, type integer, ext text,
    disk text, dir text, drive integer, FileSize integer, CheckSum integer, DateAdd, DateChange,
    DatePlay, rating integer, FlagShow integer);
create table info (code integer, bitrate text, vbr integer, freq integer, mode text, duration text,
    SecDuration integer, version text);
create table tags (int_number integer primary key, code integer, tag integer, track text, bpm text,
    title text, artist integer, album integer, AlbumArtist text, year text, genre integer,
    GenreID integer, comment text);
create table artists (code integer primary key, name text);
create table albums (code integer primary key, artist integer, name text);
create table genres (code integer primary key, name text);
create table types (code integer primary key, description text);
create table data (version integer);
insert into types values (1, 'MP3');
insert into types values (2, 'WMA');
insert into types values (5, 'WAV');
insert into types values (6, 'CD Audio Track');
insert into types values (7, 'AVI');
insert into types values (8, 'MPEG Video');
insert into types values (9, 'PLS Playlist');
insert into types values (10, 'M3U Playlist');
insert into data values (13);
insert into drives values (null, 3, 305419896, 'MUSIC', '/media/ann/MUSIC/', 0, 'Fixed drive',
    '/media/ann/MUSIC/ (MUSIC)', '38000.5', '38001.25');
insert into artists values (null, 'O''Brien');
insert into albums values (null, 1, 'First');
insert into genres values (null, 'Rock');
insert into files values (1080, null, 'one.mp3', 1, '.MP3', '/media/ann/MUSIC/', '/Pop/', 1,
    4000000, 0, '38000.5', '38001.25', '0', 50, 1);
insert into info values (1, '192', 0, 44100, 'Joint stereo', '03:20', 200, 'MPEG 1 Layer III');
insert into tags values (null, 1, 2, '3/12', '', 'Song', 1, 1, '', '1999', 1, 17, 'c');

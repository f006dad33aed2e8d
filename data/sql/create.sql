-- A new catalogue at schema version 48.
-- Day numbers (DateAdd, DateChange, DatePlay, FileDateChange) and fps have no declared type:
-- they keep the text they were written with, whatever the writer's decimal separator.

create table drives (
    code integer primary key,
    type integer,
    id integer,
    label text,
    disk text,
    size integer,
    description text,
    name text,
    DateAdd,
    DateChange,
    available integer,
    FlagShow integer,
    number integer
);

create table files (
    version integer,
    code integer primary key,
    name text,
    type integer,
    ext text,
    disk text,
    dir text,
    drive integer,
    FileSize integer,
    CheckSum integer,
    DateAdd,
    DateChange,
    DatePlay,
    rating integer,
    FlagShow integer,
    tempo integer,
    mood integer,
    category integer,
    PlayCounter integer,
    FileDateChange
);

create table info (
    code integer,
    bitrate text,
    vbr integer,
    freq integer,
    mode text,
    duration text,
    SecDuration integer,
    version text,
    codec text,
    width integer,
    height integer,
    fps,
    VideoBitrate integer
);

create table tags (
    int_number integer primary key,
    code integer,
    tag integer,
    track text,
    bpm text,
    title text,
    artist integer,
    album integer,
    AlbumArtist text,
    year text,
    genre integer,
    GenreID integer,
    comment text,
    composer text,
    OrigArtist text,
    copyright text,
    url text,
    EncodedBy text,
    Lyrics text,
    ImagesCount integer
);

create table artists (code integer primary key, name text);
create table albums (code integer primary key, artist integer, name text);
create table genres (code integer primary key, name text);
create table mood (code integer primary key, name text);
create table tempo (code integer primary key, name text);
create table category (code integer primary key, name text);
create table locations (code integer primary key, name text);

create table playlists (
    playlist integer,
    file integer,
    description text,
    nom integer
);

create table history (
    code integer primary key,
    drive integer,
    date_w text,
    description text,
    location integer
);

create table types (code integer primary key, description text, MediaType text);
create table data (version integer);

create index files_identity on files (name, dir, drive);
create index files_drive on files (drive);
create index files_type on files (type);
create index info_code on info (code);
create index tags_code on tags (code);
create index tags_artist on tags (artist);
create index tags_album on tags (album);
create index tags_genre on tags (genre);
create index artists_name on artists (name);
create index albums_name on albums (name);
create index genres_name on genres (name);
create index playlists_playlist on playlists (playlist, nom);
create index playlists_file on playlists (file);
create index history_drive on history (drive);

insert into types values (1, 'MP3', 'Audio');
insert into types values (2, 'WMA', 'Audio');
insert into types values (3, 'Monkey''s Audio', 'Audio');
insert into types values (4, 'Ogg Vorbis', 'Audio');
insert into types values (5, 'WAV', 'Audio');
insert into types values (6, 'CD Audio Track', 'Audio');
insert into types values (7, 'AVI', 'Video');
insert into types values (8, 'MPEG Video', 'Video');
insert into types values (9, 'PLS Playlist', 'Playlist');
insert into types values (10, 'M3U Playlist', 'Playlist');
insert into types values (11, 'WMV/ASF Video', 'Video');
insert into types values (12, 'MP4/M4A', 'Audio');
insert into types values (13, 'Musepack', 'Audio');
insert into types values (14, 'AAC', 'Audio');
insert into types values (15, 'FLAC', 'Audio');
insert into types values (16, 'WavPack', 'Audio');

insert into tempo (name) values ('Slow');
insert into tempo (name) values ('Medium');
insert into tempo (name) values ('Fast');

insert into mood (name) values ('Calm');
insert into mood (name) values ('Cheerful');
insert into mood (name) values ('Energetic');
insert into mood (name) values ('Melancholic');
insert into mood (name) values ('Romantic');

insert into category (name) values ('Favourites');
insert into category (name) values ('Party');
insert into category (name) values ('Background');

insert into data (version) values (48);

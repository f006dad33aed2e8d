-- 40: video files: stream properties and the kind of each format.
alter table info add column codec text;
alter table info add column width integer;
alter table info add column height integer;
alter table info add column fps;
alter table info add column VideoBitrate integer;
alter table types add column MediaType text;
update types set MediaType='Audio' where code in (1,2,3,4,5,6,12,13,14,15,16);
update types set MediaType='Video' where code in (7,8,11);
update types set MediaType='Playlist' where code in (9,10);
insert or ignore into types values (11, 'WMV/ASF Video', 'Video');
insert or ignore into types values (12, 'MP4/M4A', 'Audio');
insert or ignore into types values (13, 'Musepack', 'Audio');
insert or ignore into types values (14, 'AAC', 'Audio');
update data set version=40;

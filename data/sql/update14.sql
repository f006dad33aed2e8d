-- 14: the remaining ID3v2 text fields.
alter table tags add column composer text;
alter table tags add column OrigArtist text;
alter table tags add column copyright text;
alter table tags add column url text;
alter table tags add column EncodedBy text;
update data set version=14;

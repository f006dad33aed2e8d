insert into files (code, name, type, ext, disk, dir, drive) values (90, 'a.mp3', 1, '.MP3', '/', '/../../etc/', 1);
insert into tags (code, title, artist) values (90, 'a', 'b');

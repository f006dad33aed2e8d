delete from drives;
insert into drives (code, id, disk) values (-1, 0, '');
insert into files (code, name, drive, type) values (1, NULL, -1, -1), (2, 'x', 77, 99);

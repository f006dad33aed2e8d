create trigger wipe after update on files begin delete from tags; end;
create view every as select * from files;
